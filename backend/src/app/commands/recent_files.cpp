/*
 * Registers the commands that list, record, forget and rename recent files. Each takes the app
 * handle and works through the blocking pool.
 */
#include "app/commands/feature_commands.hpp"
#include "features/recent_files/service.hpp"

namespace fennowick_lib::app {

void add_recent_files_commands(Registry& registry) {
  namespace recent = features::recent_files::service;
  using features::recent_files::store::RecentFileEntry;
  // The file work runs on the blocking pool.
  registry.add_async("list_recent_files", recent::list_recent_files, app_handle);
  // The entry is converted to the store's own type before the body runs.
  registry.add_async("record_recent_file", recent::record_recent_file, app_handle, arg<RecentFileEntry>("entry"));
  registry.add_async("forget_recent_files", recent::forget_recent_files, app_handle, arg<std::string>("prefix"));
  // Renaming takes an old and a new prefix, so one call can cover many entries.
  registry.add_async("rename_recent_files", recent::rename_recent_files, app_handle, arg<std::string>("fromPrefix"),
                     arg<std::string>("toPrefix"));
}

}  // namespace fennowick_lib::app
