/*
 * Limits how long a headless PDF run may take, settles its exit status once and tracks the
 * progress of its export. The phase only moves forward, from Pending through Publishing and
 * Published to Settled, with some steps skipped, and it is guarded by phase_lock_. The list of
 * staging folders and the job's progress have locks of their own. Where locks nest, the order is
 * progress, phase, staging; taking them in another order could deadlock.
 */
#include "features/print/deadline.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/storage/atomic_write.hpp"
#include "base/storage/io_error.hpp"

namespace fennowick_lib::features::print::deadline {

using base::fail;

namespace {

constexpr std::string_view kStagingName = "fennowick-export";
constexpr std::string_view kStagedFile = "output.pdf";

}  // namespace

std::optional<std::filesystem::path> runtime_dir_from_env() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  // An empty value is refused by the same test, since its first character is the terminating zero.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

base::Result<std::filesystem::path> create_staging_folder(const std::optional<std::filesystem::path>& runtime_dir) {
  if (runtime_dir) {
    std::filesystem::path folder = base::storage::temporary_sibling(*runtime_dir / kStagingName);
    // mkdir creates exactly this folder or fails: an existing name, a link included, is refused.
    if (::mkdir(folder.c_str(), 0700) != 0) return fail(base::storage::io_error_text(errno));
    return folder;
  }
  std::error_code error;
  // The error_code form does not throw when the configured temporary folder is unusable; /tmp is
  // used instead.
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  // mkdtemp overwrites the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (temp / (std::string(kStagingName) + ".XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(base::storage::io_error_text(errno));
  return std::filesystem::path(pattern);
}

// The time starts running at construction. deadline_ calls clock_, which works because clock_ is
// declared first in the class and members are initialised in that order.
PdfDeadline::PdfDeadline(std::chrono::steady_clock::duration duration, Clock clock,
                         std::optional<std::filesystem::path> runtime_dir, std::chrono::steady_clock::duration grace)
    : clock_(std::move(clock)), deadline_(clock_() + duration), grace_(grace), runtime_dir_(std::move(runtime_dir)) {}

// This only checks and leaves the phase Pending, so an export that published nothing can be
// followed by another.
base::Status PdfDeadline::begin_export() {
  std::lock_guard lock(phase_lock_);
  if (past_deadline() || phase_ != DeadlinePhase::Pending) return fail(std::string(kTimedOutOrCompleted));
  return {};
}

// The phase lock is held until the folder is listed. The job therefore cannot settle between the
// check and the listing, and a cleanup that follows the settlement finds the folder.
base::Result<std::filesystem::path> PdfDeadline::staging_path() {
  std::lock_guard lock(phase_lock_);
  if (past_deadline() || phase_ != DeadlinePhase::Pending) return fail(std::string(kTimedOutOrCompleted));
  auto folder = create_staging_folder(runtime_dir_);
  if (!folder) return std::move(folder).take_error();
  std::lock_guard staging(staging_lock_);
  staging_.push_back(*folder);
  return *folder / kStagedFile;
}

void PdfDeadline::cleanup_staging() {
  std::lock_guard lock(staging_lock_);
  std::vector<std::filesystem::path> kept;
  for (const auto& folder : staging_) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // A folder that could not be removed stays listed, so a later call tries it again.
    if (error && error != std::errc::no_such_file_or_directory) kept.push_back(folder);
  }
  staging_ = std::move(kept);
}

base::Status PdfDeadline::begin_publication() {
  std::lock_guard lock(phase_lock_);
  if (past_deadline() || phase_ != DeadlinePhase::Pending) return fail(std::string(kTimedOutOrCompleted));
  // From here on settle() returns nothing and the watchdog allows the grace time, until
  // end_publication is called.
  phase_ = DeadlinePhase::Publishing;
  return {};
}

void PdfDeadline::end_publication(bool succeeded, std::string failure) {
  {
    std::lock_guard lock(phase_lock_);
    // The watchdog may have settled the job with 1 when the grace ran out; a write that finishes
    // later must not change that status.
    if (phase_ != DeadlinePhase::Publishing) return;
    if (succeeded) {
      phase_ = DeadlinePhase::Published;
    } else {
      phase_ = DeadlinePhase::Settled;
      settled_code_ = 1;
      publication_failure_ = std::move(failure);
    }
  }
  changed_.notify_all();
}

std::optional<std::string> PdfDeadline::publication_failure() const {
  std::lock_guard lock(phase_lock_);
  return publication_failure_;
}

// The clock and the phase are read again after each wake-up, so spurious ones do no harm. With a
// deadline at 120 s and a grace of 10 s, a publication seen at 125 s is given up to 5 s more; at
// 130 s the job settles with 1.
int PdfDeadline::wait_for_deadline() {
  std::unique_lock lock(phase_lock_);
  while (phase_ != DeadlinePhase::Settled) {
    auto now = clock_();
    if (now < deadline_) {
      changed_.wait_for(lock, deadline_ - now);
      continue;
    }
    if (phase_ == DeadlinePhase::Publishing) {
      auto bound = deadline_ + grace_;
      if (now < bound) {
        changed_.wait_for(lock, bound - now);
        continue;
      }
      // A write that hangs may not keep the run alive: it ends as a failure.
      phase_ = DeadlinePhase::Settled;
      settled_code_ = 1;
      break;
    }
    // At the deadline a published job ends with 0 and one still pending ends with 1.
    settled_code_ = phase_ == DeadlinePhase::Published ? 0 : 1;
    phase_ = DeadlinePhase::Settled;
  }
  int code = settled_code_;
  lock.unlock();
  changed_.notify_all();
  return code;
}

std::optional<int> PdfDeadline::settle(int code) {
  std::optional<int> settled;
  {
    std::lock_guard lock(phase_lock_);
    switch (phase_) {
      case DeadlinePhase::Publishing:
        return std::nullopt;
      case DeadlinePhase::Settled:
        return settled_code_;
      case DeadlinePhase::Pending:
        settled_code_ = code;
        break;
      case DeadlinePhase::Published:
        // The PDF is already in place, so the caller's code is ignored: settle(1) after a
        // publication still gives 0.
        settled_code_ = 0;
        break;
    }
    phase_ = DeadlinePhase::Settled;
    settled = settled_code_;
  }
  changed_.notify_all();
  return settled;
}

DeadlinePhase PdfDeadline::phase() const {
  std::lock_guard lock(phase_lock_);
  return phase_;
}

std::vector<std::filesystem::path> PdfDeadline::staging_folders() const {
  std::lock_guard lock(staging_lock_);
  return staging_;
}

// The progress changes only after the deadline has agreed, so a refusal leaves it as it was. A new
// export also clears the previous one's result.
base::Status PdfJobState::begin_export() {
  std::lock_guard lock(progress_lock_);
  if (progress_.exporting || progress_.completed) return fail(std::string(kBusyOrCompleted));
  if (auto status = deadline_->begin_export(); !status) return status;
  progress_.exporting = true;
  progress_.published = false;
  return {};
}

base::Status PdfJobState::finish_export(std::optional<unsigned> pages) {
  std::lock_guard lock(progress_lock_);
  if (!progress_.exporting || progress_.completed) return fail(std::string(kNoExportInProgress));
  progress_.exporting = false;
  // An empty count compares unequal to 1, so a failed export and one of 3 pages both count as
  // unpublished, and another export may begin.
  progress_.published = pages == 1u;
  return {};
}

// Completion is final: afterwards begin_export, finish_export and a second complete are refused.
base::Status PdfJobState::complete() {
  std::lock_guard lock(progress_lock_);
  if (progress_.exporting || !progress_.published || progress_.completed) return fail(std::string(kNotPublished));
  progress_.completed = true;
  return {};
}

PdfJobProgress PdfJobState::progress() const {
  std::lock_guard lock(progress_lock_);
  return progress_;
}

}  // namespace fennowick_lib::features::print::deadline
