/*
 * Checks how paths are shown in the file manager, where the app's own files are found, and which
 * file each window stands for. Reveal requests go through the shell service to a FakeApp, which
 * records the paths it was asked to show or fails on demand, so no real file manager opens. The
 * files themselves are real ones in a temporary folder, because the service looks at the disk
 * before it asks. The represented file is state kept in the app per window label, and it has to
 * vanish together with its window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/json/read.hpp"
#include "features/settings/service.hpp"
#include "features/shell/service.hpp"
#include "features/workspace/represented_file.hpp"
#include "features/workspace/window.hpp"
#include "platform/ipc.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace reveal_service = fennowick_lib::features::shell::service;
namespace represented = fennowick_lib::features::workspace::represented_file;
namespace window = fennowick_lib::features::workspace::window;
namespace json = fennowick_lib::base::json;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The stream is a temporary, closed at the end of the statement, so the content is on disk when
// this returns. It makes no folders: the parent has to exist, or nothing is written.
void write_file(const std::filesystem::path& path) { std::ofstream(path) << "# note\n"; }

}  // namespace

TEST(ShellReveal, ChecksThePathBeforeAskingTheFileManager) {
  TempFolder folder;
  write_file(folder / "a.md");
  std::filesystem::create_directory(folder / "notes");
  struct Case {
    std::string path;
    // Nothing: revealed.
    std::optional<std::string> error;
  };
  const std::string missing = (folder / "gone.md").string();
  // Looking below a regular file fails with a different system error (not a directory) than a
  // missing name does, yet both must come out as not_found.
  const std::string under_a_file = (folder / "a.md" / "b.md").string();
  const Case cases[] = {
      {(folder / "a.md").string(), std::nullopt},
      {(folder / "notes").string(), std::nullopt},
      {"notes/a.md", "not an absolute path: notes/a.md"},
      {"", "not an absolute path: "},
      {missing, "not_found:" + missing},
      {under_a_file, "not_found:" + under_a_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new app for each case, so revealed() holds the requests of this case alone.
    FakeApp app;
    auto status = reveal_service::reveal_path_sync(app, c.path);
    if (c.error) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), *c.error);
      // A refused path must never reach the file manager.
      EXPECT_THAT(app.revealed(), IsEmpty());
    } else {
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_THAT(app.revealed(), ElementsAre(std::filesystem::path(c.path)));
    }
  }
}

TEST(ShellReveal, AFileManagerFailureNamesThePath) {
  TempFolder folder;
  write_file(folder / "a.md");
  FakeApp app;
  // The file exists, so the path checks pass and the failure can only come from the file manager.
  // Its text is kept and put behind the path.
  app.fail_file_manager("no file manager could show the item");
  auto status = reveal_service::reveal_path_sync(app, (folder / "a.md").string());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "cannot reveal " + (folder / "a.md").string() + ": no file manager could show the item");
}

TEST(ShellReveal, AppFilesRevealTheirFolderUntilTheyExist) {
  TempFolder folder;
  FakeApp app;
  app.set_app_data_dir(folder / "data");
  app.set_app_log_dir(folder / "logs");
  std::filesystem::create_directories(folder / "logs");

  auto log = reveal_service::app_file_location(app, reveal_service::AppFile::Log);
  ASSERT_TRUE(log.ok()) << log.error();
  // The log file is not there yet, so its folder is the answer; once the file is written, the same
  // call returns the file itself.
  EXPECT_EQ(log.value(), folder / "logs");
  write_file(folder / "logs" / "Fennowick.log");
  EXPECT_EQ(reveal_service::app_file_location(app, reveal_service::AppFile::Log).value(),
            folder / "logs" / "Fennowick.log");

  auto settings_file = fennowick_lib::features::settings::service::settings_path(app);
  ASSERT_TRUE(settings_file.ok()) << settings_file.error();
  auto settings = reveal_service::app_file_location(app, reveal_service::AppFile::Settings);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings.value(), settings_file.value().parent_path());
  // The test made the log folder but not this one, so it came from the calls above. write_file
  // below depends on it.
  EXPECT_TRUE(std::filesystem::is_directory(settings.value()));
  write_file(settings_file.value());
  EXPECT_EQ(reveal_service::app_file_location(app, reveal_service::AppFile::Settings).value(), settings_file.value());
}

TEST(ShellReveal, OnlyTheTwoAppFileNamesAreRead) {
  EXPECT_EQ(json::read<reveal_service::AppFile>(json::Json("log")).value(), reveal_service::AppFile::Log);
  EXPECT_EQ(json::read<reveal_service::AppFile>(json::Json("settings")).value(), reveal_service::AppFile::Settings);
  // Names match exactly: other case, other files and the empty string all fail to read.
  for (const char* other : {"Log", "window-state", ""}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(json::read<reveal_service::AppFile>(json::Json(other)).ok());
  }
}

TEST(RepresentedFile, EachWindowKeepsItsOwnUntilItClearsItOrGoes) {
  FakeApp app;
  // The state is registered with the app, and this reference looks into the same object the
  // service functions change.
  auto& files = app.manage_new<represented::RepresentedFiles>();
  app.add_window("main");
  app.add_window("w1");
  ASSERT_TRUE(represented::set_represented_file(app, CallingWindow{"main"}, "/v/a.md").ok());
  ASSERT_TRUE(represented::set_represented_file(app, CallingWindow{"w1"}, "/v/b.md").ok());
  EXPECT_EQ(files.get("main"), "/v/a.md");

  // No path clears the entry of the calling window alone; w1 keeps its own.
  ASSERT_TRUE(represented::set_represented_file(app, CallingWindow{"main"}, std::nullopt).ok());
  EXPECT_EQ(files.get("main"), std::nullopt);
  EXPECT_EQ(files.get("w1"), "/v/b.md");

  window::forget_window(app, "w1");
  EXPECT_EQ(files.get("w1"), std::nullopt);

  // w9 was never added to the app. The call has to fail without storing anything, or an entry
  // would remain for a window that does not exist.
  auto gone = represented::set_represented_file(app, CallingWindow{"w9"}, "/v/c.md");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "window `w9` not found");
  EXPECT_EQ(files.get("w9"), std::nullopt);
}
