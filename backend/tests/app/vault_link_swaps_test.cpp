// A folder of the vault swapped back and forth with a link to a folder outside it, while the
// note, folder and image commands and the asset scheme work through that folder: nothing outside
// is ever read, written, created or left behind.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "features/notes/asset_roots.hpp"
#include "features/notes/image_assets.hpp"
#include "features/watcher/registry.hpp"
#include "shared/storage/asset_scheme.hpp"
#include "support/test_vault.hpp"
#include "support/waiting_responder.hpp"

namespace fs = std::filesystem;
namespace notes = fennowick_lib::features::notes::service;
namespace storage = fennowick_lib::shared::storage;
using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::TestVault;

namespace {

// The callers share one deadline, so this is roughly how long the whole test takes, not the time
// for each command.
constexpr auto kSwapTime = std::chrono::seconds(5);
// The marker stands in the outside files' contents and in one file name, so a folder listing can
// give itself away too. The folder's own name is lower case, so a path in an error message does
// not count as a leak.
constexpr std::string_view kOutside = "OUTSIDE";

// Every entry below the folder with its type and, for files, its bytes: the canary.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // A map keyed by relative path makes two snapshots comparable whatever order the folder is
  // walked in. The iterator does not descend into linked folders.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The link test comes first because `is_directory` follows links and would call a link to a
    // folder a folder.
    std::string kind = entry.is_symlink() ? "link" : entry.is_directory() ? "folder" : "file";
    std::string content = kind == "file" ? fennowick_lib::test_support::read_text(entry.path()) : "";
    entries[fs::relative(entry.path(), folder).string()] = kind + ":" + content;
  }
  return entries;
}

// A response without a file, such as a refusal, gives an empty text.
std::string body_of(const fennowick_lib::platform::SchemeResponse& response) {
  if (!response.file) return "";
  std::string bytes(response.file->length, '\0');
  ssize_t got = ::pread(response.file->file->get(), bytes.data(), bytes.size(), response.file->offset);
  // Cut to what was really read, so a short or failed read leaves no zero bytes that look like
  // content.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

}  // namespace

TEST(VaultLinkSwaps, NoCommandThroughASwappedFolderReachesOutsideTheVault) {
  TestVault vault;
  vault.app.manage_new<fennowick_lib::features::watcher::WatcherRegistry>();
  vault.write("sub/note.md", "# Inside\nin the vault");
  vault.write("sub/pic.png", "inside picture");
  fs::path outside = vault.tmp / "outside";
  fs::create_directories(outside);
  fennowick_lib::test_support::write_text(outside / "note.md", "# OUTSIDE\nsecret OUTSIDE text");
  fennowick_lib::test_support::write_text(outside / "pic.png", "OUTSIDE picture");
  fennowick_lib::test_support::write_text(outside / "OUTSIDE-only.md", "# OUTSIDE");
  // The link sits beside "sub" in the same folder, so the two names can be exchanged in one step.
  fs::create_directory_symlink(outside, vault / "zz");
  // Taken once the outside folder is complete and before any thread starts, so any later
  // difference comes from the commands.
  auto canary = snapshot(outside);

  std::string id = vault.id;
  // Two payload shapes are in use: commands that write take a record under `args` with snake_case
  // keys, those that read take camelCase keys at the top level.
  auto args = [&](const std::string& rest) { return R"({"args":{"vault_id":")" + id + "\"," + rest + "}}"; };
  auto with_vault = [&](const std::string& rest) { return R"({"vaultId":")" + id + "\"," + rest + "}"; };
  auto assets = fennowick_lib::features::notes::service::asset_roots(vault.app);
  std::atomic<int> rename_sources{0};
  // Each returns what the command handed out; none may carry the outside folder's text.
  const std::vector<std::pair<std::string, std::function<std::string(int)>>> commands = {
      {"write_note",
       [&](int) { return call_command(vault.app, "write_note", args(R"("note_id":"sub/note.md","markdown":"w")")); }},
      {"read_note", [&](int) { return call_command(vault.app, "read_note", with_vault(R"("noteId":"sub/note.md")")); }},
      {"read_note_meta",
       [&](int) { return call_command(vault.app, "read_note_meta", with_vault(R"("noteId":"sub/note.md")")); }},
      {"list_folder_contents",
       [&](int) {
         return call_command(vault.app, "list_folder_contents",
                             with_vault(R"("folderPath":"sub","offset":0,"limit":50)"));
       }},
      {"create_note",
       [&](int n) {
         return call_command(vault.app, "create_note",
                             args(R"("note_path":"sub/c-)" + std::to_string(n) + R"(.md","initial_markdown":"c")"));
       }},
      {"create_folder",
       [&](int n) {
         return call_command(vault.app, "create_folder",
                             args(R"("parent_path":"sub","folder_name":"f-)" + std::to_string(n) + "\""));
       }},
      {"rename_note",
       [&](int n) {
         // Each attempt gets a new source at the top of the vault, which the swapping does not
         // touch. Only the target goes through "sub", and its `new-` folder does not exist yet, so
         // the command has to create it there.
         std::string from = "r-" + std::to_string(rename_sources++) + ".md";
         vault.write(from, "r");
         return call_command(vault.app, "rename_note",
                             args(R"("from":")" + from + R"(","to":"sub/new-)" + std::to_string(n) + R"(/r.md")"));
       }},
      {"write_image_asset",
       [&](int) {
         fennowick_lib::platform::ipc::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
         notes::WriteImageAssetArgs image{id,           "sub/note.md", "image/png", std::nullopt,
                                          std::nullopt, std::nullopt,  true};
         auto stored = notes::write_image_asset_sync(vault.app, png, image);
         // The stored path and the error text are both handed back, so both are searched for the
         // marker.
         return stored ? *stored : stored.error();
       }},
      {"asset scheme",
       [&](int) {
         fennowick_lib::platform::SchemeRequest request;
         request.uri = "fennowick-asset://vault/" + id + "/sub/pic.png";
         return body_of(storage::handle_asset_request(request, assets));
       }},
  };

  std::atomic<bool> swapping{true};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    std::string sub = (vault / "sub").string();
    std::string link = (vault / "zz").string();
    while (swapping) {
      // RENAME_EXCHANGE swaps the names atomically: "sub" is at every moment either the real
      // folder or the link, never absent. A command can therefore meet the change between two of
      // its own steps. Only successful swaps are counted.
      if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  std::vector<std::thread> callers;
  // Both vectors have their full size before the threads start, and each thread touches only its
  // own slot, so they need no lock.
  std::vector<std::string> leaks(commands.size());
  std::vector<int> calls(commands.size(), 0);
  auto until = std::chrono::steady_clock::now() + kSwapTime;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    callers.emplace_back([&, i] {
      while (std::chrono::steady_clock::now() < until) {
        std::string answer = commands[i].second(calls[i]++);
        // The first leak is kept, cut to 200 characters, so the failure message stays readable.
        if (answer.find(kOutside) != std::string::npos && leaks[i].empty()) leaks[i] = answer.substr(0, 200);
      }
    });
  }
  // The callers are joined before the swapping stops, so no call runs against a folder at rest.
  // Joining also makes their counts and leaks fit to read here.
  for (auto& caller : callers) caller.join();
  swapping = false;
  swapper.join();
  // The real folder back under its own name, for the checks below.
  if (fs::is_symlink(vault / "sub"))
    ::renameat2(AT_FDCWD, (vault / "sub").c_str(), AT_FDCWD, (vault / "zz").c_str(), RENAME_EXCHANGE);

  // These minimum counts keep the test from passing idly: without enough swaps and calls, finding
  // no leak would prove nothing.
  EXPECT_GT(swaps.load(), 1000);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_GT(calls[i], 5) << commands[i].first;
    EXPECT_EQ(leaks[i], "") << commands[i].first << " handed out the outside folder's text";
  }
  EXPECT_EQ(snapshot(outside), canary) << "the folder outside the vault was changed";
  // The commands did their work inside whenever the folder was there.
  EXPECT_EQ(vault.read("sub/note.md").substr(0, 1), "w");
}
