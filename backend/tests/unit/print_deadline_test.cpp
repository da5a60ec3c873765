// The deadline of a headless PDF run and its job's progress, with a clock the tests move.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "features/print/deadline.hpp"
#include "support/temp_folder.hpp"

namespace deadline = fennowick_lib::features::print::deadline;
using deadline::DeadlinePhase;
using fennowick_lib::test_support::TempFolder;
using std::chrono::seconds;

namespace {

// A clock that stands still until a test moves it, so a limit of 120 seconds is tested without
// waiting. The count is atomic because a watchdog on another thread may read it.
struct ManualClock {
  std::shared_ptr<std::atomic<std::chrono::steady_clock::rep>> ticks =
      std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(0);
  // The returned function holds its own share of the counter, so it stays valid without this
  // object and still sees each later advance.
  deadline::Clock clock() const {
    return
        [ticks = ticks] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(*ticks)); };
  }
  void advance(std::chrono::steady_clock::duration by) { *ticks += by.count(); }
};

TEST(PdfDeadline, SettlingFollowsThePhases) {
  TempFolder runtime;
  struct Case {
    // Steps before the settlement: publish successfully, publish and fail.
    bool publish = false;
    bool publication_fails = false;
    int code;
    // What settle returns: the code that was decided, which may differ from the code asked for. It
    // would be empty while a publication is running.
    std::optional<int> settled;
  };
  const Case cases[] = {
      {false, false, 0, 0},
      {false, false, 1, 1},
      {true, false, 1, 0},  // a published job succeeds whatever the request says
      {true, true, 0, 1},   // a failed publication settled the job already
  };
  for (const auto& c : cases) {
    ManualClock time;
    deadline::PdfDeadline job(seconds(120), time.clock(), runtime.path());
    // begin_publication and end_publication form a pair. In the row {true, false, 1, 0} the
    // publication ends well, so settling with 1 still gives 0.
    if (c.publish) {
      ASSERT_TRUE(job.begin_publication());
      job.end_publication(!c.publication_fails);
    }
    EXPECT_EQ(job.settle(c.code), c.settled);
    EXPECT_EQ(job.phase(), DeadlinePhase::Settled);
    // The first settlement decides.
    EXPECT_EQ(job.settle(c.code == 0 ? 1 : 0), c.settled);
    // Once settled, a job hands out neither an export nor a staging path, whichever code it
    // settled with.
    EXPECT_FALSE(job.begin_export());
    EXPECT_FALSE(job.staging_path());
  }
}

TEST(PdfDeadline, NothingSettlesWhileAPublicationRuns) {
  ManualClock time;
  deadline::PdfDeadline job(seconds(120), time.clock(), std::nullopt);
  ASSERT_TRUE(job.begin_publication());
  // The request is turned away and not kept for later: after the publication ends, the caller has
  // to settle again, and then gets 0 although it asks for 1.
  EXPECT_EQ(job.settle(1), std::nullopt);
  EXPECT_EQ(job.begin_export().error(), "PDF job timed out or completed");
  job.end_publication(true);
  EXPECT_EQ(job.settle(1), 0);
}

TEST(PdfDeadline, TheWatchdogSettlesAtTheDeadline) {
  // Past the deadline with nothing published: a failure; with a published file: success.
  for (bool published : {false, true}) {
    ManualClock time;
    deadline::PdfDeadline job(seconds(120), time.clock(), std::nullopt);
    if (published) {
      ASSERT_TRUE(job.begin_publication());
      job.end_publication(true);
    }
    // The clock has to move before the wait, which blocks this thread. Exactly 120 of 120 seconds
    // already counts as past the deadline.
    time.advance(seconds(120));
    EXPECT_EQ(job.wait_for_deadline(), published ? 0 : 1);
    EXPECT_EQ(job.begin_export().error(), "PDF job timed out or completed");
  }
}

TEST(PdfDeadline, TheWatchdogReturnsWhenTheJobSettlesBeforeTheDeadline) {
  ManualClock time;
  deadline::PdfDeadline job(seconds(120), time.clock(), std::nullopt);
  // The clock never moves here, so only the settlement can end the wait. It may come before or
  // after the watchdog starts waiting, and the result must be 0 either way.
  auto watchdog = std::async(std::launch::async, [&job] { return job.wait_for_deadline(); });
  EXPECT_EQ(job.settle(0), 0);
  EXPECT_EQ(watchdog.get(), 0);
}

TEST(PdfDeadline, APublicationRunningAtTheDeadlineFinishesWithinTheGrace) {
  ManualClock time;
  deadline::PdfDeadline job(seconds(120), time.clock(), std::nullopt, seconds(10));
  ASSERT_TRUE(job.begin_publication());
  // At 121 seconds the deadline of 120 has passed, but the grace lasts until 120 + 10 = 130. The
  // watchdog must therefore leave the decision to the running publication.
  time.advance(seconds(121));
  auto watchdog = std::async(std::launch::async, [&job] { return job.wait_for_deadline(); });
  job.end_publication(true);
  EXPECT_EQ(watchdog.get(), 0);
}

TEST(PdfDeadline, APublicationThatHangsPastTheGraceEndsTheJobAsAFailure) {
  ManualClock time;
  deadline::PdfDeadline job(seconds(120), time.clock(), std::nullopt, seconds(10));
  ASSERT_TRUE(job.begin_publication());
  // 130 seconds is exactly deadline plus grace, so the wait returns at once although the
  // publication has not ended.
  time.advance(seconds(130));
  EXPECT_EQ(job.wait_for_deadline(), 1);
  // The write that finishes later changes nothing.
  job.end_publication(true);
  EXPECT_EQ(job.settle(0), 1);
}

// Walks one job through its states in order, so each line depends on the ones before it. An export
// must begin before it can finish, and complete succeeds once, after an export of exactly one
// page.
TEST(PdfJobState, ProgressOfTheJob) {
  ManualClock time;
  auto job_deadline = std::make_shared<deadline::PdfDeadline>(seconds(120), time.clock(), std::nullopt);
  deadline::PdfJobState state({"# Note", "/n/note.md", "/n/note.pdf"}, job_deadline);

  EXPECT_EQ(state.complete().error(), "PDF job has not published a successful one-page export");
  EXPECT_EQ(state.finish_export(1u).error(), "PDF job has no export in progress");
  ASSERT_TRUE(state.begin_export());
  EXPECT_EQ(state.begin_export().error(), "PDF job is busy or completed") << "exports never overlap";
  EXPECT_EQ(state.complete().error(), "PDF job has not published a successful one-page export");
  // Two pages are a valid end of the export but not a publication. The job is free again, which is
  // why the next begin_export succeeds.
  ASSERT_TRUE(state.finish_export(2u));
  EXPECT_FALSE(state.progress().published);
  ASSERT_TRUE(state.begin_export());
  ASSERT_TRUE(state.finish_export(1u));
  EXPECT_TRUE(state.progress().published);
  ASSERT_TRUE(state.complete());
  EXPECT_EQ(state.begin_export().error(), "PDF job is busy or completed");
  EXPECT_EQ(state.complete().error(), "PDF job has not published a successful one-page export");

  // After the deadline no export begins, whatever the progress.
  deadline::PdfJobState late({"", "/n/a.md", "/n/a.pdf"}, job_deadline);
  // The second state is new and idle but shares the deadline object, so its refusal comes from the
  // clock and not from its own progress.
  time.advance(seconds(120));
  EXPECT_EQ(late.begin_export().error(), "PDF job timed out or completed");
  // A refused start must not leave the job marked as exporting.
  EXPECT_FALSE(late.progress().exporting);
}

}  // namespace
