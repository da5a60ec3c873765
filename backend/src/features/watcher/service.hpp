#pragma once
// Watching vaults for changes made outside the application. `watch_vault` starts one watcher per
// vault (an inotify instance and a thread named "vault-watcher-" and the id's first 8 characters,
// cut to the 15 bytes Linux keeps) or joins the running one; `unwatch_vault` leaves it, and the
// last subscription to leave stops it. Each change becomes `vault_fs_event`s to every window.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "features/watcher/inotify_tree.hpp"
#include "features/watcher/registry.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::watcher::service {

inline constexpr std::string_view kFsEvent = "vault_fs_event";

base::Status watch_vault_sync(platform::AppHandle& app, const std::string& window_label, const std::string& vault_id);
// Runs on the delivering thread: it only counts and signals.
base::Status unwatch_vault(platform::AppHandle& app, WatcherRegistry& registry,
                           const platform::ipc::CallingWindow& window, const std::string& vault_id);
// A window that closed or whose page ended gives up every subscription it held.
void forget_window(platform::AppHandle& app, std::string_view label);

// The command: the worker on the blocking pool.
shared::blocking::Deferred<base::Status> watch_vault(platform::AppHandle& app,
                                                     const platform::ipc::CallingWindow& window, std::string vault_id);

// The body of a watcher thread, until `stop` is raised.
void drain_events(platform::AppHandle& app, const std::string& vault_id, InotifyTree tree,
                  std::shared_ptr<StopSignal> stop);

}  // namespace fennowick_lib::features::watcher::service
