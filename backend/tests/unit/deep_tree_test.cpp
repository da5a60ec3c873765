/*
 * Builds folder trees much deeper than the number of descriptors a walk may hold, then checks that
 * walking, counting, indexing and removing still reach all of them. The tests also pin down how a
 * FolderChain behaves when it climbs back to a level it has closed: it has to find the same folder
 * again or report an error. Tests that lower the descriptor limit do so in a child process,
 * because the limit applies to the whole process, and they hand their results to the parent as
 * text on stderr.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/storage/folder_chain.hpp"
#include "features/file_search/index.hpp"
#include "features/notes/changes.hpp"
#include "features/notes/folder_stats.hpp"
#include "features/notes/service.hpp"
#include "platform/process_info.hpp"
#include "shared/walk.hpp"
#include "support/temp_folder.hpp"

namespace base = fennowick_lib::base;
namespace notes = fennowick_lib::features::notes::service;
namespace walk = fennowick_lib::shared::walk;
namespace fs = std::filesystem;
using fennowick_lib::features::file_search::index::VaultFileIndex;
using fennowick_lib::test_support::TempFolder;

namespace {

// With a side folder at levels 0, 10, ... 1490 this gives 1500 + 150 = 1650 folders and as many
// notes, the totals the first test expects. Change this or the step of ten and the expected text
// must follow.
constexpr std::size_t kDeepLevels = 1500;
// Far fewer descriptors than the tree has levels, enough for the bounded chain and the test.
constexpr rlim_t kLowDescriptorLimit = 100;

// `levels` nested folders "d" below `top`, each holding a note "n.md"; every tenth also holds a
// folder "s" with a note "x.md", so that a walk comes back to such a level after the deep branch.
void make_deep_tree(const fs::path& top, std::size_t levels) {
  // Each step works relative to the open parent, so no path grows with the depth and at most a few
  // descriptors are open at once. The ASSERT macros return from the function, which is why it has
  // to return void.
  int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (std::size_t level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(folder, "d", 0755), 0);
    if (level % 10 == 0) {
      ASSERT_EQ(::mkdirat(folder, "s", 0755), 0);
      int side = ::openat(folder, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(side, 0);
      ::close(::openat(side, "x.md", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      ::close(side);
    }
    ::close(::openat(folder, "n.md", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // The child is opened while its parent is still open, since openat needs the parent's
    // descriptor.
    int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    ASSERT_GE(next, 0);
    folder = next;
  }
  ::close(folder);
}

// Lowers the soft limit and keeps the hard one, so the process may raise it again. Call it in a
// child process: it exits with 3 on failure, which an expected exit code of 0 then catches.
void lower_descriptor_limit(rlim_t soft) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = soft;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(3);
}

// The listing includes the descriptor that the iterator itself uses. It is there in each count, so
// it cancels out when two counts are subtracted or compared.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The path of `levels` nested "d" folders below `top`.
fs::path nested(const fs::path& top, std::size_t levels) {
  fs::path path = top;
  for (std::size_t i = 0; i < levels; ++i) path /= "d";
  return path;
}

}  // namespace

// Run in a child process whose descriptor limit is far below the tree's depth: every entry of
// every level is reported and counted, and the whole tree is removed.
TEST(DeepTrees, AreWalkedCountedIndexedAndRemovedWithFewDescriptors) {
  TempFolder vault;
  make_deep_tree(vault.path(), kDeepLevels);
  // The block runs in a child, so its variables never reach the parent; the exit code and the text
  // on stderr are all that is compared. The tree is built beforehand, under the normal limit.
  EXPECT_EXIT(
      {
        lower_descriptor_limit(kLowDescriptorLimit);
        std::size_t folders = 0;
        std::size_t files = 0;
        std::size_t errors = 0;
        std::size_t deepest = 0;
        walk::walk_visible(
            vault.path(),
            [&](const walk::WalkEntry& entry) {
              // The walk also reports the top folder, at depth 0, which the expected totals leave
              // out.
              if (entry.depth == 0) return;
              if (entry.is_folder()) ++folders;
              if (entry.is_file()) ++files;
              deepest = std::max(deepest, entry.depth);
            },
            [&](const walk::WalkError& error) {
              // Printing the first error is enough to explain a failure without flooding the
              // output with one line per level.
              if (++errors == 1) std::fprintf(stderr, "walk error: %s\n", error.message.c_str());
            });
        auto stats = notes::folder_stats_at(vault.path());
        auto index = VaultFileIndex::build(vault.path());
        std::fprintf(stderr, "walked %zu folders %zu files %zu errors to depth %zu\n", folders, files, errors, deepest);
        std::fprintf(stderr, "stats %llu folders %llu notes; counted %llu notes; indexed %zu\n",
                     static_cast<unsigned long long>(stats.folder_count),
                     static_cast<unsigned long long>(stats.note_count),
                     static_cast<unsigned long long>(notes::count_notes_at(vault.path())), index ? index->size() : 0);
        int top = ::open(vault.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        auto removed = notes::remove_tree_at(top, "d");
        std::fprintf(stderr, "removed: %s; left: %d\n", removed ? "yes" : removed.error().c_str(),
                     static_cast<int>(fs::exists(vault / "d")));
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "walked 1650 folders 1650 files 0 errors to depth 1500\n"
      "stats 1650 folders 1650 notes; counted 1650 notes; indexed 1650\n"
      "removed: yes; left: 0");
}

// Counts descriptors from inside the callback, while the walk has its folders open. The bound
// comes from the chain's constants and not from the 400 levels, so a walk that kept a descriptor
// per level would fail.
TEST(DeepTrees, NeedABoundedNumberOfDescriptors) {
  TempFolder vault;
  make_deep_tree(vault.path(), 400);
  std::size_t before = open_descriptors();
  std::size_t most = 0;
  walk::walk_visible(vault.path(), [&](const walk::WalkEntry&) { most = std::max(most, open_descriptors()); });
  EXPECT_LE(most - before, base::storage::FolderChain::kOpenLevels + base::storage::FolderChain::kRecentLevels + 3);
  EXPECT_EQ(open_descriptors(), before) << "the walk closes what it opened";
}

// A deep level that was closed is opened again only if it is still the folder first seen.
TEST(FolderChains, RefuseAClosedLevelThatWasReplaced) {
  struct Case {
    const char* name;
    void (*replace)(const fs::path& level, const fs::path& aside);
  };
  // The lambdas capture nothing, so they convert to plain function pointers. Each moves the
  // original level aside and leaves something different under its old name.
  const Case cases[] = {
      {"another folder",
       [](const fs::path& level, const fs::path& aside) {
         // The new folder gets its own "d", so a step by name would succeed at first; comparing
         // the folder's identity is what reveals the swap.
         fs::rename(level, aside);
         fs::create_directories(level / "d");
       }},
      {"a link to the same folder",
       [](const fs::path& level, const fs::path& aside) {
         // The link leads to the very folder first seen, yet it has to be refused because links
         // are not followed.
         fs::rename(level, aside);
         fs::create_directory_symlink(aside, level);
       }},
      {"nothing", [](const fs::path& level, const fs::path& aside) { fs::rename(level, aside); }},
  };
  constexpr std::size_t kLevels = 100;
  constexpr std::size_t kReplaced = 50;
  for (const auto& replacement : cases) {
    SCOPED_TRACE(replacement.name);
    TempFolder vault;
    make_deep_tree(vault.path(), kLevels);
    base::storage::FolderChain chain(
        base::storage::FileDescriptor(::open(vault.path().c_str(), O_RDONLY | O_DIRECTORY)));
    ASSERT_EQ(chain.start_error(), 0);
    for (std::size_t i = 0; i < kLevels; ++i) ASSERT_EQ(chain.enter("d"), 0);
    // Done after the descent, so the chain has already seen the original folder at level 50.
    replacement.replace(nested(vault.path(), kReplaced), vault / "aside");
    // Back up to a level below the replaced one that the chain has closed meanwhile.
    while (chain.depth() > kReplaced + 5) chain.leave();
    // The loop stops at depth 55, so reopening that folder has to pass through the replaced level
    // 50. All three cases must give the same error code, including the one where the name is
    // simply gone.
    int error = 0;
    EXPECT_LT(chain.deepest(error), 0);
    EXPECT_EQ(error, base::storage::kFolderReplaced);
  }
}

TEST(FolderChains, ReopenTheFolderFirstSeenAndRefuseLinksOnTheWayDown) {
  TempFolder vault;
  make_deep_tree(vault.path(), 100);
  fs::create_directory_symlink(vault / "d", vault / "link");
  base::storage::FolderChain chain(base::storage::FileDescriptor(::open(vault.path().c_str(), O_RDONLY | O_DIRECTORY)));
  EXPECT_EQ(chain.enter("link"), ENOTDIR) << "a link is not entered";
  EXPECT_EQ(chain.enter("n.md"), ENOTDIR);
  // A refused entry must not change the depth, otherwise later calls to leave would be out of
  // step.
  EXPECT_EQ(chain.depth(), 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(chain.enter("d"), 0);
  while (chain.depth() > 40) chain.leave();
  int error = 0;
  // After 60 calls to leave the chain stands at depth 40, and the descriptor it gives must refer
  // to that folder.
  int fd = chain.deepest(error);
  ASSERT_GE(fd, 0) << base::storage::folder_error_text(error);
  struct stat seen {};
  struct stat expected {};
  ASSERT_EQ(::fstat(fd, &seen), 0);
  ASSERT_EQ(::stat(nested(vault.path(), 40).c_str(), &expected), 0);
  // Equal inode numbers show it is the same folder as the one reached by path. All levels look
  // alike, so names or contents could not tell an off-by-one level.
  EXPECT_EQ(seen.st_ino, expected.st_ino);
}

TEST(DescriptorLimit, IsRaisedToTheHardLimit) {
  // A child process keeps the lowered limit away from the other tests. Starting from 64 makes sure
  // there is normally something to raise.
  EXPECT_EXIT(
      {
        lower_descriptor_limit(64);
        int error = fennowick_lib::platform::raise_descriptor_limit();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        std::fprintf(stderr, "error %d raised %d\n", error, static_cast<int>(limit.rlim_cur == limit.rlim_max));
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "error 0 raised 1");
}
