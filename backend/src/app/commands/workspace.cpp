/*
 * Registers the commands for windows, tabs and opening files, split by the thread they run on. The
 * synchronous ones are delivered on the main thread, so a body that blocks would hold up every
 * window. Those that reach the disk or wait for a window go through the blocking pool instead. A
 * command that starts doing slow work has to move to the second group.
 */
#include "app/commands/feature_commands.hpp"
#include "features/notes/asset_roots.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/represented_file.hpp"
#include "features/workspace/restart.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/service.hpp"
#include "features/workspace/settings_window.hpp"
#include "features/workspace/window.hpp"

namespace fennowick_lib::app {

void add_workspace_commands(Registry& registry) {
  namespace window = features::workspace::window;
  namespace roots = features::workspace::roots;
  // Windows: synchronous, they touch only in-memory state and windows.
  registry.add_sync("claim_root_window", roots::claim_root_window, app_handle, calling_window,
                    arg<std::string>("rootId"), arg<std::string>("rootPath"), arg<roots::RootKind>("rootKind"));
  registry.add_sync("focus_adjacent_window", window::focus_adjacent_window, app_handle, calling_window,
                    arg<window::WindowDirection>("direction"));
  // The target belongs to the window that asks, so the calling window is the only input besides
  // the app handle.
  registry.add_sync("get_window_target", window::get_window_target, app_handle, calling_window);
  registry.add_sync("open_new_window", window::open_new_window, app_handle);
  registry.add_sync("release_root_window", roots::release_root_window, app_handle, calling_window);
  // The path is optional, so a window can also report that it has no file.
  registry.add_sync("set_represented_file", features::workspace::represented_file::set_represented_file, app_handle,
                    calling_window, optional_arg<std::string>("path"));
  // Tab and entry are both optional; with neither, the window is opened without a particular
  // target.
  registry.add_sync("open_settings_window", features::workspace::settings_window::open_settings_window, app_handle,
                    calling_window, optional_arg<std::string>("tab"), optional_arg<std::string>("entryId"));
  registry.add_sync("take_settings_target", features::workspace::settings_window::take_settings_target, app_handle);
  registry.add_sync("show_window", window::show_window, app_handle, calling_window);
  registry.add_sync("take_handed_off_tabs", window::take_handed_off_tabs, app_handle, calling_window);
  registry.add_sync("take_pending_files", window::take_pending_files, app_handle, calling_window);
  // Both coordinates are required here, unlike in detach_tab_to_new_window, where each may be
  // missing.
  registry.add_sync("resolve_tab_drop_target", window::resolve_tab_drop_target, app_handle, calling_window,
                    arg<double>("x"), arg<double>("y"));
  // The label names the window that receives the tab; the calling window is passed separately.
  registry.add_sync("move_tab_to_window", window::move_tab_to_window, app_handle, calling_window,
                    arg<std::string>("label"), arg<std::string>("tab"));
  // The root is converted to a LaunchRoot before the body runs, while the tab stays a plain
  // string.
  registry.add_sync("detach_tab_to_new_window", window::detach_tab_to_new_window, app_handle, calling_window,
                    arg<roots::LaunchRoot>("root"), arg<std::string>("tab"), optional_arg<double>("x"),
                    optional_arg<double>("y"));
  registry.add_sync("report_restart_prepared", features::workspace::restart::report_restart_prepared, app_handle,
                    calling_window);
  // Opening by path touches the disk (and may wait for a window to be built): blocking pool.
  registry.add_async("open_file_path", features::workspace::service::open_file_path, app_handle,
                     arg<std::string>("path"), optional_arg<std::string>("cwd"));
  // Takes several paths in one call, with one optional working directory for all of them.
  registry.add_async("open_paths_in_windows", window::open_paths_in_windows, app_handle,
                     arg<std::vector<std::string>>("paths"), optional_arg<std::string>("cwd"));
  registry.add_async("open_vault_window", window::open_vault_window, app_handle, arg<std::string>("path"));
  // The body belongs to the notes feature but takes no vault id: the URL alone names the asset.
  registry.add_async("read_asset_size", features::notes::service::read_asset_size, app_handle, arg<std::string>("url"));
}

}  // namespace fennowick_lib::app
