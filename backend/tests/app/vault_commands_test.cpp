// The vault and open-by-path commands through the program's own command table, and the asset
// scheme hook, as the shell calls them.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/commands.hpp"
#include "app/hooks.hpp"
#include "base/json/parse.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/service.hpp"
#include "features/workspace/window.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting_responder.hpp"

namespace app = fennowick_lib::app;
namespace ipc = fennowick_lib::platform::ipc;
namespace platform = fennowick_lib::platform;
namespace storage = fennowick_lib::shared::storage;
namespace workspace = fennowick_lib::features::workspace;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

namespace {

// The fixture stands in for the program's start: it registers the shared state that commands and
// hooks fetch from the app, and lays out a small vault on disk. Commands may run only after SetUp
// has registered that state.
class ProgramCommands : public testing::Test {
 protected:
  void SetUp() override {
    handle.set_app_data_dir(tmp / "data");
    handle.manage_new<workspace::service::RootRegistry>();
    handle.manage_new<workspace::window::WindowTargets>();
    handle.manage_new<workspace::roots::WindowRoots>();
    handle.manage_new<workspace::handoff::PendingFiles>();
    fs::create_directories(tmp / "Notes" / "img");
    // One note and one picture: the `note_count` of 1 checked later shows that the picture is not
    // counted.
    write_text(tmp / "Notes" / "a.md", "# A");
    write_text(tmp / "Notes" / "img" / "p.png", "PNG");
  }

  // The answer as "ok <compact JSON>" or "error <text>".
  std::string call(const std::string& command, const std::string& payload) {
    return call_command(handle, command, payload);
  }

  TempFolder tmp;
  FakeApp& handle = FakeApp::leaked();
};

}  // namespace

TEST_F(ProgramCommands, VaultCommandsTakeTheirArgumentsAndAnswerCompactRecords) {
  std::string notes = (tmp / "Notes").string();
  std::string id = storage::vault_id_for_path(notes);
  auto opened = call("open_vault", R"({"args": {"vault_path": ")" + notes + R"("}})");
  ASSERT_TRUE(
      opened.starts_with("ok {\"id\":\"" + id + "\",\"path\":\"" + notes + "\",\"name\":\"Notes\",\"created_at\":"))
      << opened;
  // The end of the record is checked apart from its beginning because `created_at`, which lies
  // between them, changes from run to run.
  EXPECT_NE(opened.find(R"("note_count":1,"is_available":true,"is_scratch":false})"), std::string::npos) << opened;
  // The arguments may also come as a list, with the path in first place. The ten characters
  // compared are just the opening of a record, `ok {"id":"`.
  EXPECT_EQ(call("open_vault", R"({"args": [")" + notes + R"("]})").substr(0, 10), "ok {\"id\":\"");
  EXPECT_EQ(call("get_last_vault_id", "{}"), "ok \"" + id + "\"");
  EXPECT_EQ(call("list_vaults", "{}").substr(0, 11), "ok [{\"id\":\"");
  EXPECT_EQ(call("open_vault_by_id", R"({"vaultId": ")" + id + R"("})").substr(0, 10), "ok {\"id\":\"");
  // "x" is no registered vault, yet remembering it succeeds: this command does not check the id
  // against the registry.
  EXPECT_EQ(call("remember_last_vault", R"({"args": {"vault_id": "x"}})"), "ok null");
  EXPECT_EQ(call("remove_vault_from_registry", R"({"args": {"vault_id": ")" + id + R"("}})"), "ok null");
  // One removal empties the list although the folder was opened twice by path and once by id, so
  // opening it again did not add a second record.
  EXPECT_EQ(call("list_vaults", "{}"), "ok []");
  EXPECT_EQ(call("open_scratch_vault", "{}").substr(0, 10), "ok {\"id\":\"");

  EXPECT_EQ(call("open_vault", "{}"),
            "error invalid args `args` for command `open_vault`: command open_vault missing required key args");
  // Failures inside the record are still reported under the outer argument `args`. The text after
  // it tells a missing field from one of the wrong type.
  EXPECT_EQ(call("open_vault", R"({"args": {}})"),
            "error invalid args `args` for command `open_vault`: missing field `vault_path`");
  EXPECT_EQ(call("open_vault", R"({"args": {"vault_path": 1}})"),
            "error invalid args `args` for command `open_vault`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(call("open_vault_by_id", R"({"vaultId": ")" + std::string(64, '0') + R"("})"), "error vault not found");
  // The path exists but is a file, so this reaches the folder check and not the one for a missing
  // path.
  EXPECT_EQ(call("open_vault", R"({"args": {"vault_path": ")" + (tmp / "Notes" / "a.md").string() + R"("}})"),
            "error vault path is not a directory");
}

TEST_F(ProgramCommands, OpeningByPathAnswersTheFileAndItsRoot) {
  std::string notes = (tmp / "Notes").string();
  // The folder that holds the file becomes the root, and the note's path is given relative to it:
  // Notes/a.md gives root Notes and note a.md.
  EXPECT_EQ(call("open_file_path", R"({"path": ")" + notes + R"(/a.md"})"),
            "ok {\"root_id\":\"" + storage::vault_id_for_path(notes) + "\",\"root_path\":\"" + notes +
                "\",\"root_kind\":\"folder\",\"note_path\":\"a.md\"}");
  // A relative path is resolved against `cwd`, so "a.md" finds the same file as the absolute path
  // above.
  EXPECT_EQ(call("open_file_path", R"({"path": "a.md", "cwd": ")" + notes + R"("})").substr(0, 14), "ok {\"root_id\":");
  EXPECT_EQ(call("open_file_path", R"({"path": ")" + notes + R"(/gone.md"})"), "error not_found:" + notes + "/gone.md");
  EXPECT_EQ(call("open_paths_in_windows", R"({"paths": [")" + notes + R"(/a.md"]})"), "ok null");
  // The command answers null whatever it opened, so the window itself has to be looked up.
  EXPECT_TRUE(handle.window("main").has_value());
  EXPECT_EQ(call("open_vault_window", R"({"path": ")" + (tmp / "nowhere").string() + R"("})"),
            "error vault unavailable at path: " + (tmp / "nowhere").string());
}

TEST_F(ProgramCommands, TheAssetHookAnswersFromAWorkerThread) {
  // Opening the note comes first, so the id in the URLs below belongs to a root the app has
  // already opened.
  auto opened = call("open_file_path", R"({"path": ")" + (tmp / "Notes").string() + R"(/a.md"})");
  ASSERT_TRUE(opened.starts_with("ok")) << opened;
  std::string id = storage::vault_id_for_path((tmp / "Notes").string());

  auto ask = [&](const std::string& url) {
    platform::SchemeRequest request;
    request.method = "GET";
    request.uri = url;
    // The hook may answer after `serve_asset` has returned, so the promise is shared with the
    // callback. The thread id is taken inside the callback, where it names the thread that
    // answered.
    auto answered = std::make_shared<std::promise<std::pair<platform::SchemeResponse, std::thread::id>>>();
    app::serve_asset(handle, request, [answered](platform::SchemeResponse response) {
      answered->set_value({std::move(response), std::this_thread::get_id()});
    });
    auto future = answered->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << url;
    return future.get();
  };
  auto [image, thread] = ask("fennowick-asset://vault/" + id + "/img/p.png");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.headers.get("Content-Type"), "image/png");
  ASSERT_TRUE(image.file) << "the file is answered open, to stream";
  EXPECT_EQ(image.file->length, 3u);
  std::string bytes(3, '\0');
  // The response carries an open file and a length instead of bytes, so the test reads the three
  // bytes itself, from offset 0.
  EXPECT_EQ(::pread(image.file->file->get(), bytes.data(), bytes.size(), 0), 3);
  EXPECT_EQ(bytes, "PNG");
  EXPECT_NE(thread, std::this_thread::get_id()) << "the file is opened off the calling thread";
  // A path that climbs out of the vault is refused with 403, while a URL that names no vault at
  // all is a bad request, 400.
  EXPECT_EQ(ask("fennowick-asset://vault/" + id + "/../a.md").first.status, 403);
  EXPECT_EQ(ask("fennowick-asset://elsewhere").first.status, 400);
}

TEST_F(ProgramCommands, SetupRemovesTheTemporariesThatInterruptedStoreWritesLeft) {
  // This yields a process id that has just stopped being in use. The child leaves through `_exit`
  // so that it runs none of the test program's exit handlers, and `waitpid` reaps it, since an
  // unreaped child would still count as existing.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  std::string dead = std::to_string(child);
  fs::path data = tmp / "data";
  fs::create_directories(data / "fennowick");
  fs::create_directories(data / "Scratch");
  // The dead process's id is part of each name, and that is what marks the file as abandoned. Both
  // the data folder and its "fennowick" subfolder are covered.
  const fs::path stale[] = {data / (".window-state.json." + dead + ".0.tmp"),
                            data / "fennowick" / ("vaults.json." + dead + ".1.tmp"),
                            data / "fennowick" / ("settings.json." + dead + ".2.tmp")};
  // A vault's own folders are tidied when the vault opens, not at start.
  const fs::path kept[] = {data / "Scratch" / ("note.md." + dead + ".3.tmp")};
  // `utimensat` takes two times, last access and last modification. Both are set one hour back.
  struct timespec old[2];
  ::clock_gettime(CLOCK_REALTIME, &old[0]);
  old[0].tv_sec -= 3600;
  old[1] = old[0];
  // The file to be kept is aged as well, so its survival is due to where it lies and not to being
  // recent.
  for (const auto& file : {stale[0], stale[1], kept[0]}) {
    write_text(file, "{");
    ::utimensat(AT_FDCWD, file.c_str(), old, 0);
  }
  write_text(stale[2], "{");  // written a moment ago: its writer is gone all the same

  ASSERT_TRUE(app::on_setup(handle).ok());
  for (const auto& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}
