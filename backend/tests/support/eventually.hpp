#pragma once
// Polls a condition that another thread makes true: the worker pools and the watcher report on
// their own threads, so tests wait for what they expect instead of sleeping a fixed time.

#include <chrono>
#include <functional>
#include <thread>

namespace fennowick_lib::test_support {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

}  // namespace fennowick_lib::test_support
