/*
 * Runs the exit as two steps on one pending_ flag: begin stops new launches and waits for idle,
 * then settle, posted to the main thread, either exits or reopens the instance.
 */
#include "platform/last_window_exit.hpp"

#include "platform/log.hpp"

namespace fennowick_lib::platform {

namespace {

constexpr std::string_view kLastWindowExitLog = "fennowick_lib::platform::last_window_exit";

}  // namespace

LastWindowExit::LastWindowExit(single_instance::Instance* instance, Hooks hooks)
    : instance_(instance), hooks_(std::move(hooks)) {}

void LastWindowExit::begin() {
  if (pending_) return;
  if (instance_ == nullptr) return hooks_.exit();
  pending_ = true;
  instance_->close();
  // The callbacks capture this, so the object must outlive the wait.
  instance_->when_idle([this] { hooks_.post_to_main([this] { settle(); }); });
}

void LastWindowExit::settle() {
  // Clearing pending_ lets a later begin start over after a reopen.
  if (!pending_) return;
  pending_ = false;
  if (!hooks_.has_windows()) return hooks_.exit();
  log::info(kLastWindowExitLog, "A later launch opened a window; Fennowick keeps running");
  if (auto reopened = instance_->reopen(); !reopened) {
    log::warn(kLastWindowExitLog, "Later launches cannot reach this instance any more: {}", reopened.error());
  }
}

}  // namespace fennowick_lib::platform
