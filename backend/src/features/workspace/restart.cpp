/*
 * Runs one round of asking windows to save and waiting for them. `prepare_restart` fills the
 * waiting set, emits the event and blocks on the condition variable; each answer arrives on
 * another thread through `report_restart_prepared` and removes its label. The set is shared by
 * both sides under the mutex, and the wait ends when it is empty or the deadline passes.
 */
#include "features/workspace/restart.hpp"

#include <algorithm>

#include "platform/log.hpp"

namespace fennowick_lib::features::workspace::restart {

namespace {

constexpr std::string_view kWorkspaceRestartLog = "fennowick_lib::features::workspace::restart";

}  // namespace

void RestartPreparation::begin(const std::vector<std::string>& labels) {
  std::lock_guard lock(mutex_);
  // A new round replaces whatever an earlier one left; the set holds each label once.
  waiting_.clear();
  waiting_.insert(labels.begin(), labels.end());
}

void RestartPreparation::settle(std::string_view label) {
  {
    std::lock_guard lock(mutex_);
    auto found = waiting_.find(label);
    // Unknown labels, repeated answers and answers after the round ended stop here without waking
    // the waiter.
    if (found == waiting_.end()) return;
    waiting_.erase(found);
  }
  settled_.notify_all();
}

std::vector<std::string> RestartPreparation::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping and after each wake-up, so answers that came early
  // are not missed. With "a" and "b" waiting and just "a" settled by the deadline, the result is
  // "b".
  settled_.wait_until(lock, deadline, [this] { return waiting_.empty(); });
  std::vector<std::string> missing(waiting_.begin(), waiting_.end());
  // Ends the round, so a late answer finds nothing to settle.
  waiting_.clear();
  return missing;
}

std::vector<std::string> document_window_labels(const platform::AppHandle& app) {
  auto labels = app.window_labels();
  std::erase_if(labels, [](const std::string& label) { return label == "settings" || label == "pdf"; });
  return labels;
}

void prepare_restart(platform::AppHandle& app, std::chrono::milliseconds timeout) {
  auto* preparation = app.state<RestartPreparation>();
  if (preparation == nullptr) return;
  auto labels = document_window_labels(app);
  // A page that does not listen (one still starting) has nothing to save and could not answer.
  std::erase_if(labels, [&app](const std::string& label) { return !app.is_listening(label, kPrepareEvent); });
  if (labels.empty()) return;
  // Fixed before the events go out, so the time spent sending them counts against the timeout.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Waiting first, then asking: an answer can never come before its window is waited for.
  preparation->begin(labels);
  platform::log::info(kWorkspaceRestartLog, "Asking {} window(s) to save before the restart", labels.size());
  for (const auto& label : labels) app.emit_to(label, kPrepareEvent, nullptr);
  for (const auto& label : labels) {
    // A window closed meanwhile has saved on its way out.
    if (!app.window_exists(label)) preparation->settle(label);
  }
  for (const auto& label : preparation->wait_until(deadline)) {
    platform::log::warn(kWorkspaceRestartLog, "Window {} did not save before the restart; restarting without it",
                        label);
  }
}

std::nullptr_t report_restart_prepared(platform::AppHandle& app, const platform::ipc::CallingWindow& window) {
  if (auto* preparation = app.state<RestartPreparation>()) preparation->settle(window.label);
  return nullptr;
}

}  // namespace fennowick_lib::features::workspace::restart
