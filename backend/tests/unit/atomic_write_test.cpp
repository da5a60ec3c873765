/*
 * Checks, on real files, that a write either puts the complete new content under the wanted name
 * or fails and leaves the folder as it was. Each test that writes gets its own TempFolder, calls
 * the storage function, then compares contents and the full list of names, so a stray temporary
 * file fails the test too. The later tests cover the other way of writing, where the caller
 * supplies a function from attempt number to name and existing files must survive, even with
 * several threads competing.
 */
#include "base/storage/atomic_write.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

namespace base = fennowick_lib::base;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

TEST(AtomicWrite, CreatesOrReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempFolder folder;
  auto target = folder / "settings.json";
  ASSERT_TRUE(base::storage::write_file_atomic(target, "{\"a\":1}").ok());
  EXPECT_EQ(read_text(target), "{\"a\":1}");
  write_text(folder / "other.txt", "untouched");

  // One mebibyte, then an empty string below: replacing must also shrink the file, so no tail of
  // the longer content may remain.
  std::string large(1 << 20, 'z');
  ASSERT_TRUE(base::storage::write_file_atomic(target, large).ok());
  EXPECT_EQ(read_text(target), large);
  ASSERT_TRUE(base::storage::write_file_atomic(target, "").ok());
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
  EXPECT_THAT(folder.names(), ElementsAre("other.txt", "settings.json"));
}

TEST(AtomicWrite, FailsIntoAMissingFolderWithoutLeavingAnything) {
  TempFolder folder;
  auto status = base::storage::write_file_atomic(folder / "missing" / "settings.json", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(), HasSubstr("(os error 2)"));
  EXPECT_TRUE(folder.names().empty());
}

// A file cannot be renamed over a folder, so the failure comes at the last step, when the new
// content may already be in a temporary file that has to be removed.
TEST(AtomicWrite, RemovesItsTemporaryFileWhenTheTargetCannotBeReplaced) {
  TempFolder folder;
  auto target = folder / "occupied";
  std::filesystem::create_directory(target);
  write_text(target / "inside.txt", "keep");
  auto status = base::storage::write_file_atomic(target, "x");
  ASSERT_FALSE(status.ok());
  // The number is left open here, unlike in the test above.
  EXPECT_THAT(status.error(), HasSubstr("os error"));
  EXPECT_THAT(folder.names(), ElementsAre("occupied"));
  EXPECT_EQ(read_text(target / "inside.txt"), "keep");
}

// The link itself is replaced. Writing through it would change the pointee, which has to keep its
// old text.
TEST(AtomicWrite, ReplacesASymbolicLinkByAFileAndLeavesItsTargetAlone) {
  TempFolder folder;
  auto pointee = folder / "pointee.txt";
  write_text(pointee, "original");
  auto link = folder / "link.txt";
  std::filesystem::create_symlink(pointee, link);

  ASSERT_TRUE(base::storage::write_file_atomic(link, "new content").ok());
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_regular_file(link));
  EXPECT_EQ(read_text(link), "new content");
  EXPECT_EQ(read_text(pointee), "original");
  EXPECT_THAT(folder.names(), ElementsAre("link.txt", "pointee.txt"));
}

TEST(AtomicWrite, NamesTemporarySiblingsAfterTheFileProcessAndTicket) {
  auto first = base::storage::temporary_sibling("/data/app/settings.json");
  auto second = base::storage::temporary_sibling("/data/app/settings.json");
  EXPECT_EQ(first.parent_path(), "/data/app");
  // The trailing dot ends the process id, so that id 12 does not also match 123.
  std::string prefix = "settings.json." + std::to_string(::getpid()) + ".";
  EXPECT_EQ(first.filename().string().rfind(prefix, 0), 0u) << first;
  EXPECT_TRUE(first.filename().string().ends_with(".tmp")) << first;
  // Same path and same process, so the ticket alone keeps the two names apart.
  EXPECT_NE(first, second);
}

TEST(AtomicWrite, StepsOverTemporaryFilesThatAnEarlierCrashLeftBehind) {
  TempFolder folder;
  auto target = folder / "vaults.json";
  // The next tickets' names already exist, one of them as a link pointing elsewhere.
  std::string probe = base::storage::temporary_sibling(target).filename().string();
  // Searching back from size - 5 skips the dot of ".tmp". With "vaults.json.4242.7.tmp" (22
  // characters) the search starts at index 17, finds the dot at 16, and the stem becomes
  // "vaults.json.4242.".
  std::string stem = probe.substr(0, probe.rfind('.', probe.size() - 5) + 1);
  // stoull stops at the first non-digit, so "7.tmp" gives 7. The names planted below then use 8
  // and 9, which relies on tickets rising by one per call.
  std::uint64_t ticket = std::stoull(probe.substr(stem.size()));
  write_text(folder / (stem + std::to_string(ticket + 1) + ".tmp"), "left over");
  write_text(folder / "elsewhere.txt", "untouched");
  std::filesystem::create_symlink(folder / "elsewhere.txt", folder / (stem + std::to_string(ticket + 2) + ".tmp"));

  ASSERT_TRUE(base::storage::write_file_atomic(target, "new").ok());
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(read_text(folder / (stem + std::to_string(ticket + 1) + ".tmp")), "left over");
  EXPECT_EQ(read_text(folder / "elsewhere.txt"), "untouched");
}

TEST(AtomicWrite, WritesAFileWhoseNameFillsTheWholeLimit) {
  TempFolder folder;
  // 84 three-byte characters and three ASCII bytes: 255 bytes, no room for a temporary suffix.
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\u65e5";
  name += ".md";
  // Guards the test itself: 84 * 3 + 3 = 255, and a shorter name might leave room for a suffix.
  ASSERT_EQ(name.size(), 255u);
  ASSERT_TRUE(base::storage::write_file_atomic(folder / name, "first").ok());
  // The second write covers replacing an existing file under such a name, not just creating it.
  ASSERT_TRUE(base::storage::write_file_atomic(folder / name, "second").ok());
  EXPECT_EQ(read_text(folder / name), "second");
  EXPECT_THAT(folder.names(), ElementsAre(name));
}

TEST(FreeNameWrite, TakesTheFirstFreeNameAndNeverReplacesOne) {
  TempFolder folder;
  write_text(folder / "a.png", "old");
  write_text(folder / "a-1.png", "older");
  // Attempts 0, 1 and 2 give "a.png", "a-1.png" and "a-2.png"; the first two are taken, so the
  // third must be chosen.
  auto name_for = [](int attempt) {
    return attempt == 0 ? std::string("a.png") : "a-" + std::to_string(attempt) + ".png";
  };
  auto written = base::storage::write_file_under_free_name(folder.path(), "new", name_for);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, "a-2.png");
  EXPECT_EQ(read_text(folder / "a.png"), "old");
  EXPECT_EQ(read_text(folder / "a-1.png"), "older");
  EXPECT_EQ(read_text(folder / "a-2.png"), "new");
  // In byte order '-' sorts before '.', which puts "a.png" last.
  EXPECT_THAT(folder.names(), ElementsAre("a-1.png", "a-2.png", "a.png")) << "no temporary file left";

  // A folder that does not exist is an error to report, not a taken name to step past.
  auto missing = base::storage::write_file_under_free_name(folder / "gone", "x", name_for);
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.error(), HasSubstr("(os error 2)"));
}

TEST(FreeNameWrite, WritersRacingForOneNameEachGetTheirOwnFile) {
  TempFolder folder;
  constexpr int kWriters = 8;
  // Sized before the threads start, so each writes its own element and no lock is needed.
  std::vector<std::string> names(kWriters);
  {
    // The jthreads join when this block ends, before the names are read.
    std::vector<std::jthread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        auto name_for = [](int attempt) { return "shot-" + std::to_string(attempt) + ".png"; };
        auto written =
            base::storage::write_file_under_free_name(folder.path(), "writer " + std::to_string(i), name_for);
        names[i] = written.ok() ? *written : "failed: " + written.error();
      });
    }
  }
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
  // Matching text to writer shows that no file was overwritten by another thread, which distinct
  // names alone would not prove.
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(read_text(folder / names[i]), "writer " + std::to_string(i));
  EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(kWriters));
}

}  // namespace
