#include "app/commands/feature_commands.hpp"
#include "features/watcher/service.hpp"

namespace fennowick_lib::app {

void add_watcher_commands(Registry& registry) {
  namespace watcher = features::watcher::service;
  // Starting a watcher walks the vault: blocking pool. Leaving one only counts and signals.
  registry.add_async("watch_vault", watcher::watch_vault, app_handle, calling_window, arg<std::string>("vaultId"));
  registry.add_sync("unwatch_vault", watcher::unwatch_vault, app_handle, state<features::watcher::WatcherRegistry>,
                    calling_window, arg<std::string>("vaultId"));
}

}  // namespace fennowick_lib::app
