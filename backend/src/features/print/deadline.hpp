#pragma once
// The deadline of one headless PDF run and the progress of its job. The run, its watchdog
// thread and the commands share them: a one-page export publishes only while the job is pending
// and before the deadline; the first settlement decides the exit status.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "features/print/cli.hpp"

namespace fennowick_lib::features::print::deadline {

inline constexpr std::string_view kTimedOutOrCompleted = "PDF job timed out or completed";
inline constexpr std::string_view kBusyOrCompleted = "PDF job is busy or completed";
inline constexpr std::string_view kNoExportInProgress = "PDF job has no export in progress";
inline constexpr std::string_view kNotPublished = "PDF job has not published a successful one-page export";

// How long the run may take, and how long a publication may still run after that.
inline constexpr std::chrono::seconds kJobDuration{120};
inline constexpr std::chrono::seconds kPublicationGrace{10};

enum class DeadlinePhase { Pending, Publishing, Published, Settled };

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// A private folder (mode 0700, created exclusively, never through a link) for one staged print:
// in `runtime_dir` when given, named "fennowick-export.<pid>.<ticket>.tmp", else a fresh
// mkdtemp folder in the system's temporary folder. The error is the system's text.
base::Result<std::filesystem::path> create_staging_folder(const std::optional<std::filesystem::path>& runtime_dir);

// $XDG_RUNTIME_DIR when it is set to an absolute path.
std::optional<std::filesystem::path> runtime_dir_from_env();

class PdfDeadline {
 public:
  PdfDeadline(std::chrono::steady_clock::duration duration, Clock clock = std::chrono::steady_clock::now,
              std::optional<std::filesystem::path> runtime_dir = runtime_dir_from_env(),
              std::chrono::steady_clock::duration grace = kPublicationGrace);

  // Refused with kTimedOutOrCompleted once the deadline is reached or the job is not pending.
  base::Status begin_export();
  // The same check, then a new staging folder; the file to print into inside it.
  base::Result<std::filesystem::path> staging_path();
  // Removes every staging folder; keeps listed those whose removal failed (not for absence).
  void cleanup_staging();

  // A one-page print is to be published: Pending before the deadline becomes Publishing.
  base::Status begin_publication();
  // The publication ended: Published when it succeeded, Settled (1) when it failed, keeping
  // `failure`, the reason. A phase that was settled meanwhile (the grace ran out) stays.
  void end_publication(bool succeeded, std::string failure = {});
  // Why the publication failed, once it has: the watchdog says it before the run ends.
  std::optional<std::string> publication_failure() const;

  // The watchdog: returns the settled code once the job settles, at the latest at the deadline;
  // a publication running then is waited for, but no longer than the grace after the deadline,
  // when the job settles with 1.
  int wait_for_deadline();
  // Pending becomes Settled (code), Published becomes Settled (0); a settled job keeps its code;
  // nothing while a publication runs.
  std::optional<int> settle(int code);

  DeadlinePhase phase() const;
  std::vector<std::filesystem::path> staging_folders() const;

 private:
  bool past_deadline() const { return clock_() >= deadline_; }

  Clock clock_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::duration grace_;
  std::optional<std::filesystem::path> runtime_dir_;
  mutable std::mutex phase_lock_;
  std::condition_variable changed_;
  DeadlinePhase phase_ = DeadlinePhase::Pending;
  int settled_code_ = 0;
  std::optional<std::string> publication_failure_;
  mutable std::mutex staging_lock_;
  std::vector<std::filesystem::path> staging_;
};

struct PdfJobProgress {
  bool exporting = false;
  bool published = false;
  bool completed = false;
};

// The job of the run, its deadline and its progress.
class PdfJobState {
 public:
  PdfJobState(cli::PdfJob job, std::shared_ptr<PdfDeadline> deadline)
      : job_(std::move(job)), deadline_(std::move(deadline)) {}

  const cli::PdfJob& job() const { return job_; }
  PdfDeadline& deadline() const { return *deadline_; }
  const std::shared_ptr<PdfDeadline>& shared_deadline() const { return deadline_; }

  base::Status begin_export();
  // `pages` is the export's page count, or nothing when it failed.
  base::Status finish_export(std::optional<unsigned> pages);
  base::Status complete();
  PdfJobProgress progress() const;

 private:
  cli::PdfJob job_;
  std::shared_ptr<PdfDeadline> deadline_;
  mutable std::mutex progress_lock_;
  PdfJobProgress progress_;
};

}  // namespace fennowick_lib::features::print::deadline
