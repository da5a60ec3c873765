/*
 * Counts who is watching which vault and decides when a watcher has to end. The registry methods
 * take the mutex themselves, so a caller must not hold it. They hand the stop signal back instead
 * of raising it, which leaves the caller to do so once the lock is released.
 */
#include "features/watcher/registry.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace fennowick_lib::features::watcher {

namespace {

// With "a" at 2 and "b" at 1 the sum is 3; at 0 the watcher has no user left.
unsigned total_watches(const WatcherRuntime& runtime) {
  unsigned sum = 0;
  for (const auto& [label, count] : runtime.subscribers) sum += count;
  return sum;
}

}  // namespace

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// `drain_events` polls the descriptor without reading it, so once raised it stays readable and a
// raise before the thread's first poll still counts.
void StopSignal::raise() const {
  std::uint64_t one = 1;
  // A full counter has been raised already; nothing else can fail here.
  [[maybe_unused]] auto written = ::write(fd_.get(), &one, sizeof one);
}

std::shared_ptr<StopSignal> WatcherRegistry::unsubscribe(std::string_view vault_id, std::string_view label) {
  std::lock_guard lock(mutex);
  auto found = watchers.find(std::string(vault_id));
  if (found == watchers.end()) return nullptr;
  auto window = found->second.subscribers.find(std::string(label));
  if (window == found->second.subscribers.end()) return nullptr;
  if (window->second > 1) {
    --window->second;
    return nullptr;
  }
  found->second.subscribers.erase(window);
  if (total_watches(found->second) > 0) return nullptr;
  // Moved out before the erase, which destroys the runtime that holds it.
  auto stop = std::move(found->second.stop);
  watchers.erase(found);
  return stop;
}

std::vector<std::shared_ptr<StopSignal>> WatcherRegistry::drop_window(std::string_view label) {
  std::vector<std::shared_ptr<StopSignal>> stops;
  std::lock_guard lock(mutex);
  for (auto it = watchers.begin(); it != watchers.end();) {
    it->second.subscribers.erase(std::string(label));
    if (total_watches(it->second) == 0) {
      stops.push_back(std::move(it->second.stop));
      it = watchers.erase(it);
    } else {
      ++it;
    }
  }
  return stops;
}

unsigned WatcherRegistry::subscriber_count(std::string_view vault_id) {
  std::lock_guard lock(mutex);
  auto found = watchers.find(std::string(vault_id));
  return found == watchers.end() ? 0 : total_watches(found->second);
}

}  // namespace fennowick_lib::features::watcher
