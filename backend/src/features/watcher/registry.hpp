#pragma once
// The vaults being watched for changes made outside the application. Watching arrives with the
// file watcher; until then the registry holds nothing.

#include <mutex>

namespace fennowick_lib::features::watcher {

struct WatcherRegistry {
  std::mutex mutex;
};

}  // namespace fennowick_lib::features::watcher
