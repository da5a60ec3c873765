#pragma once
// The vaults being watched: at most one watcher per vault, shared by the windows that asked for
// it. Subscriptions are counted per window label, so a window that closes or whose page ends
// without unwatching gives its subscriptions up all at once.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/storage/file_descriptor.hpp"

namespace fennowick_lib::features::watcher {

// An eventfd the watcher thread polls beside its inotify descriptor; raising it ends the thread.
class StopSignal {
 public:
  StopSignal();
  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  void raise() const;

 private:
  base::storage::FileDescriptor fd_;
};

struct WatcherRuntime {
  std::shared_ptr<StopSignal> stop;
  // Outstanding `watch_vault` calls per window label.
  std::map<std::string, unsigned> subscribers;
};

struct WatcherRegistry {
  std::mutex mutex;
  std::map<std::string, WatcherRuntime> watchers;

  // One subscription of the window fewer; the watcher's stop signal when that was the last
  // subscription of any window. A window without a subscription changes nothing.
  std::shared_ptr<StopSignal> unsubscribe(std::string_view vault_id, std::string_view label);
  // Every subscription of the window; the stop signals of the watchers left without one.
  std::vector<std::shared_ptr<StopSignal>> drop_window(std::string_view label);
  // The number of subscriptions of the vault, over all windows.
  unsigned subscriber_count(std::string_view vault_id);
};

}  // namespace fennowick_lib::features::watcher
