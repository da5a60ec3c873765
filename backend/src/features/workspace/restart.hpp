#pragma once
// Before the program restarts itself (after an update), every document window is asked to save
// its session and its notes: each gets `window_prepare_restart` and answers with
// `report_restart_prepared` once it is done. The restart waits for the answers, or for the
// deadline; a window that does not answer in time is logged and the restart goes on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace fennowick_lib::features::workspace::restart {

inline constexpr std::string_view kPrepareEvent = "window_prepare_restart";
inline constexpr std::chrono::seconds kPrepareTimeout{10};

// The windows whose answer the restart waits for.
class RestartPreparation {
 public:
  void begin(const std::vector<std::string>& labels);
  // An answer, or a window gone: the restart no longer waits for it.
  void settle(std::string_view label);
  // The labels still unanswered at the deadline (empty when all answered); the round ends.
  std::vector<std::string> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::set<std::string, std::less<>> waiting_;
};

// The document windows: every window but "settings" and "pdf".
std::vector<std::string> document_window_labels(const platform::AppHandle& app);

// Asks each document window whose page listens to save and waits up to `timeout` for all of
// them; blocks, so it runs off the main thread.
void prepare_restart(platform::AppHandle& app, std::chrono::milliseconds timeout);

// The command a window answers with.
std::nullptr_t report_restart_prepared(platform::AppHandle& app, const platform::ipc::CallingWindow& window);

}  // namespace fennowick_lib::features::workspace::restart
