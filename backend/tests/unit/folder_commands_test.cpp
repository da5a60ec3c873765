// The folder commands' workers on real folders: creation, renames that never replace, deletes
// that never follow a link out of the vault.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "features/notes/folder_contents.hpp"
#include "features/notes/folders.hpp"
#include "features/notes/reading.hpp"
#include "support/test_vault.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TestVault;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

// Expected wherever a command names .git, .fennowick or something below them, as source, target or
// parent.
constexpr const char* kProtectedPath = "path lies inside .git or .fennowick";

}  // namespace

TEST(FolderCreation, NamesAreOneVisibleSegment) {
  TestVault vault;
  vault.write("note.md");
  vault.write("taken");
  vault.folder(".git");
  // A backslash is refused too, although POSIX file systems allow it in a name.
  for (const char* name : {"a/b", "a\\b", ".hidden", ".", "..", ""}) {
    EXPECT_EQ(notes::create_folder_sync(vault.app, {vault.id, "", name}).error(), "invalid folder name") << name;
  }
  EXPECT_EQ(notes::create_folder_sync(vault.app, {vault.id, "note.md", "x"}).error(), "parent path is not a directory");
  // "taken" is a file. Only an existing folder counts as success, as the repeated call below
  // shows.
  EXPECT_EQ(notes::create_folder_sync(vault.app, {vault.id, "", "taken"}).error(), "File exists (os error 17)");
  EXPECT_EQ(notes::create_folder_sync(vault.app, {vault.id, ".git", "hooks"}).error(), kProtectedPath);

  // Asking for the listing before the folder is made matters: if it were kept, the last check
  // would still see 0 subfolders instead of 1. It also shows that .git is not listed.
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->subfolders.size(), 0u);
  ASSERT_TRUE(notes::create_folder_sync(vault.app, {vault.id, "", "   "}).ok());
  EXPECT_FALSE(vault.exists(".git/hooks"));
  ASSERT_TRUE(notes::create_folder_sync(vault.app, {vault.id, "", "   "}).ok()) << "an existing folder is no error";
  EXPECT_TRUE(fs::is_directory(vault / "   "));
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->subfolders.size(), 1u);
}

TEST(FolderRenames, MoveAnywhereButNeverOverAnExistingFolder) {
  TestVault vault;
  vault.write("docs/a.md", "a");
  vault.folder("empty");
  vault.write("full/keep.md", "keep");
  vault.write("note.md");

  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "", "x"}).error(), "cannot rename vault root");
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "docs", ""}).error(), "cannot rename vault root");
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "note.md", "x"}).error(), "source is not a directory");
  // POSIX rename() replaces an empty target folder without complaint, so this case needs a check
  // of its own. The full folder below must fail with the same message.
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "docs", "empty"}).error(), "File exists (os error 17)");
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "docs", "full"}).error(), "File exists (os error 17)");
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "docs", "docs/inner/docs"}).error(),
            "cannot move folder into itself");
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "docs", ".git"}).error(), kProtectedPath);
  EXPECT_EQ(notes::rename_folder_sync(vault.app, {vault.id, "docs", ".fennowick"}).error(), kProtectedPath);
  EXPECT_TRUE(fs::is_directory(vault / "empty")) << "an empty folder is not replaced";
  // The refused move named a parent that does not exist; it must not have been created before the
  // refusal.
  EXPECT_FALSE(vault.exists("docs/inner"));

  // Counts docs, empty and full, and reads the root's listing once so that the rename has an old
  // one to drop.
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->subfolders.size(), 3u);
  // Neither archive nor archive/2024 exists yet; the rename has to make both.
  ASSERT_TRUE(notes::rename_folder_sync(vault.app, {vault.id, "docs", "archive/2024/docs"}).ok());
  EXPECT_EQ(vault.read("archive/2024/docs/a.md"), "a");
  EXPECT_THAT(notes::list_folders_sync(vault.app, vault.id).value(),
              ElementsAre("archive", "archive/2024", "archive/2024/docs", "empty", "full"));
  auto root = notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10);
  EXPECT_EQ(root->subfolders.front().path, "archive") << "the root's listing was dropped";
  // Where the file system ignores case, "Empty" already exists as this very folder, so a bare test
  // for an existing target would refuse the rename.
  ASSERT_TRUE(notes::rename_folder_sync(vault.app, {vault.id, "empty", "Empty"}).ok());
  EXPECT_TRUE(fs::is_directory(vault / "Empty"));
}

TEST(FolderDeletion, RemovesEverythingBelowButOnlyLinksOfWhatLeadsOut) {
  TestVault vault;
  // The path climbs out of the vault, which puts the folder beside it under the same temporary
  // folder.
  vault.write("../outside/keep.md", "keep");
  vault.write("docs/a.md");
  vault.write("docs/sub/b.md");
  // One link to a folder directly in docs and one to a file a level deeper, so links are met at
  // both depths of the walk.
  fs::create_directory_symlink(vault.tmp / "outside", vault / "docs" / "out-dir");
  fs::create_symlink(vault.tmp / "outside" / "keep.md", vault / "docs" / "sub" / "out.md");
  vault.write("real/kept.md", "kept");
  fs::create_directory_symlink(vault / "real", vault / "real-link");

  EXPECT_EQ(notes::delete_folder_sync(vault.app, {vault.id, ""}).error(), "cannot delete vault root");
  EXPECT_EQ(notes::delete_folder_sync(vault.app, {vault.id, "docs/a.md"}).error(), "path is not a directory");
  EXPECT_EQ(notes::delete_folder_sync(vault.app, {vault.id, ".git"}).error(), kProtectedPath);

  ASSERT_TRUE(notes::delete_folder_sync(vault.app, {vault.id, "docs"}).ok());
  EXPECT_FALSE(vault.exists("docs"));
  EXPECT_EQ(read_text(vault.tmp / "outside" / "keep.md"), "keep");

  // A link named by the path goes itself; the folder it leads to stays.
  ASSERT_TRUE(notes::delete_folder_sync(vault.app, {vault.id, "real-link"}).ok());
  // The folder real still stands, so a link left behind would lead somewhere and be seen here.
  EXPECT_FALSE(vault.exists("real-link"));
  EXPECT_EQ(vault.read("real/kept.md"), "kept");
}

// A folder inside the tree is swapped back and forth for a link to a folder outside the vault
// while the tree is deleted: whatever the timing, nothing outside is touched.
TEST(FolderDeletion, NeverFollowsAFolderSwappedForALinkMidWay) {
  TestVault vault;
  // Which step the swap hits is a matter of timing, so the race is run ten times.
  for (int round = 0; round < 10; ++round) {
    vault.write("../outside/precious.md", "precious");
    // Forty sibling folders keep the deletion busy long enough for swaps to fall in the middle of
    // it.
    for (int i = 0; i < 40; ++i) vault.write("victim/d" + std::to_string(i) + "/n.md");
    vault.write("victim/swap/inner.md");
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      fs::path swap = vault / "victim" / "swap";
      fs::path parked = vault.tmp / "parked";
      while (!done) {
        // Once the deletion has removed the folder this rename fails, and the loop only spins
        // until done is set.
        if (::rename(swap.c_str(), parked.c_str()) == 0) {
          ::symlink((vault.tmp / "outside").c_str(), swap.c_str());
          ::unlink(swap.c_str());
          ::rename(parked.c_str(), swap.c_str());
        }
      }
    });
    (void)notes::delete_folder_sync(vault.app, {vault.id, "victim"});
    done = true;
    // The thread must be joined before the ASSERT below: that can return from the test, and
    // destroying a thread that is still joinable ends the program.
    swapper.join();
    ASSERT_EQ(read_text(vault.tmp / "outside" / "precious.md"), "precious") << "round " << round;
    std::error_code ignored;
    fs::remove_all(vault / "victim", ignored);
    // If the parent folder vanished while the folder was parked, it could not be moved back. Left
    // here with its note inside, it would block the first rename of the next round, since a folder
    // that is not empty cannot be replaced, and no swap would happen.
    fs::remove_all(vault.tmp / "parked", ignored);
  }
}
