// The PDF export road's checks and its finishing step, on real staged files: what is published,
// what is refused, and that the staged file never stays behind.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "features/print/deadline.hpp"
#include "features/print/export.hpp"
#include "support/temp_folder.hpp"

namespace print = fennowick_lib::features::print::service;
namespace deadline = fennowick_lib::features::print::deadline;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

namespace {

// Checks path and page size before anything is printed. An accepted path comes back unchanged,
// even with its trailing slash, and a refusal names the value that caused it.
TEST(PdfExport, DestinationChecks) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    print::PdfExportArgs args;
    std::string error;  // empty: accepted
  };
  // The empty path is neither absolute nor a PDF name, and its message shows that the absolute
  // check comes first. NaN needs a row of its own because it compares false with every number, so
  // a test for "zero or less" alone would let it through.
  const Case cases[] = {
      {{"/home/a/out.pdf", 612, 792}, ""},
      {{"/home/a/OUT.PDF", 612, 792}, ""},
      {{"/home/a/note.md.pdf/", 612, 792}, ""},
      {{"", 612, 792}, "not an absolute path: "},
      {{"out.pdf", 612, 792}, "not an absolute path: out.pdf"},
      {{"/home/a/.pdf", 612, 792}, "not a PDF path: /home/a/.pdf"},
      {{"/home/a/out.txt", 612, 792}, "not a PDF path: /home/a/out.txt"},
      {{"/home/a/..", 612, 792}, "not a PDF path: /home/a/.."},
      {{"/home/a/out.pdf", 0, 792}, "not a page size: 0 x 792"},
      {{"/home/a/out.pdf", 612, -1}, "not a page size: 612 x -1"},
      {{"/home/a/out.pdf", kNaN, 792}, "not a page size: NaN x 792"},
      {{"/home/a/out.pdf", 595.5, kInf}, "not a page size: 595.5 x inf"},
  };
  for (const auto& c : cases) {
    auto checked = print::checked_destination(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(checked) << c.args.path << ": " << checked.error();
      EXPECT_EQ(*checked, c.args.path);
    } else {
      ASSERT_FALSE(checked) << c.args.path;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

// Tries finish_print on the outcomes of a print: one page, two pages, none, and a failure. Only
// one page replaces the destination. Two pages are no error either: the count is returned so that
// the caller can act on it, while the old file stays.
TEST(PdfExport, OnlyAOnePagePrintIsPublishedAndTheStagedFileAlwaysGoes) {
  TempFolder root;
  struct Case {
    // The result of the print step, passed on to finish_print as it is, with either a page count
    // or the reason for a failure.
    fennowick_lib::base::Result<unsigned> printed;
    std::string error;  // empty: the count below
    unsigned pages;
    bool published;
  };
  const Case cases[] = {
      {1u, "", 1, true},
      {2u, "", 2, false},
      {0u, "the print had no pages", 0, false},
      {fennowick_lib::base::fail("the print did not complete: cancelled"), "the print did not complete: cancelled", 0,
       false},
  };
  for (const auto& c : cases) {
    auto staged = root / "output.pdf";
    auto destination = root / "out.pdf";
    // Both files are written again for each row, because the row before has removed the staged
    // file and may have replaced the destination.
    write_text(staged, "%PDF staged");
    write_text(destination, "old");
    // A null job means that no deadline is involved, so the page count alone decides about
    // publishing.
    auto result = print::finish_print(staged, destination, c.printed, nullptr);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, c.pages);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
    // The two contents differ, so this shows which file is there now, not merely that one exists.
    EXPECT_EQ(read_text(destination), c.published ? "%PDF staged" : "old");
    EXPECT_FALSE(std::filesystem::exists(staged));
  }
  // A staged file that is gone is reported by its own path; the destination stays as it was.
  auto missing = root / "gone.pdf";
  auto result = print::finish_print(missing, root / "out.pdf", 1u, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "not_found:" + missing.string());
  // Still "old" from the last row of the loop, which wrote it and published nothing.
  EXPECT_EQ(read_text(root / "out.pdf"), "old");
}

TEST(PdfExport, AJobPublishesOnlyWhilePendingAndBeforeItsDeadline) {
  TempFolder root;
  auto now = std::chrono::steady_clock::time_point{};
  // Holds now by reference, so changing the variable moves the time for a job that already exists.
  // The variable must outlive the jobs, which the inner blocks ensure.
  auto clock = [&now] { return now; };
  {
    deadline::PdfDeadline job(std::chrono::seconds(120), clock, root.path());
    write_text(root / "staged.pdf", "%PDF one");
    auto published = print::finish_print(root / "staged.pdf", root / "a.pdf", 1u, &job);
    ASSERT_TRUE(published) << published.error();
    // finish_print moves the job to Published but does not settle it. That remains a separate
    // step, and from here it can only give 0.
    EXPECT_EQ(job.phase(), deadline::DeadlinePhase::Published);
    EXPECT_EQ(job.settle(1), 0) << "a published job settles with success";
    EXPECT_EQ(read_text(root / "a.pdf"), "%PDF one");
  }
  {
    deadline::PdfDeadline job(std::chrono::seconds(120), clock, root.path());
    // The job took its start time when it was built, so this uses up all of its 120 seconds before
    // the one-page print arrives.
    now += std::chrono::seconds(120);
    write_text(root / "staged.pdf", "%PDF late");
    auto late = print::finish_print(root / "staged.pdf", root / "b.pdf", 1u, &job);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "PDF job timed out or completed");
    EXPECT_FALSE(std::filesystem::exists(root / "b.pdf"));
    // Refusal by the deadline clears the staged file too, just as a wrong page count does.
    EXPECT_FALSE(std::filesystem::exists(root / "staged.pdf"));
  }
}

// Follows staging folders from creation to removal, first through a job that keeps track of its
// own, then through the free function, whose folder the caller has to remove.
TEST(PdfExport, StagingFoldersArePrivateFreshAndRemoved) {
  TempFolder runtime;
  deadline::PdfDeadline job(std::chrono::seconds(120), std::chrono::steady_clock::now, runtime.path());
  auto first = job.staging_path();
  auto second = job.staging_path();
  ASSERT_TRUE(first && second);
  // Two calls on the same job give two folders, so a late print into the first cannot touch the
  // file of the second.
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->filename(), "output.pdf");
  for (const auto& staged : {*first, *second}) {
    struct stat info {};
    // lstat does not follow links, so the next check proves that the entry itself is a folder and
    // not a link to one.
    ASSERT_EQ(::lstat(staged.parent_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits. What remains must be 0700: full access for the owner and
    // none for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(staged.parent_path().parent_path(), runtime.path());
  }
  // Puts a file into the first folder and leaves the second empty, so the cleanup has to remove
  // both kinds.
  write_text(*first, "late print");
  job.cleanup_staging();
  EXPECT_TRUE(runtime.names().empty());
  EXPECT_TRUE(job.staging_folders().empty());

  // Without a runtime folder the staging folder is a fresh one in the temporary folder.
  auto fresh = deadline::create_staging_folder(std::nullopt);
  ASSERT_TRUE(fresh) << fresh.error();
  struct stat info {};
  ASSERT_EQ(::lstat(fresh->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // No job knows this folder, so cleanup_staging would not reach it and the test removes it by
  // hand.
  std::filesystem::remove_all(*fresh);

  // A runtime folder that is not there is the system's error, alone.
  auto refused = deadline::create_staging_folder(runtime / "missing");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No such file or directory (os error 2)");
}

}  // namespace
