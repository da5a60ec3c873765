/*
 * Collects the folders a change touched and drops the cached listings and file index that it made
 * stale.
 */
#include "features/notes/change_refresh.hpp"

#include "features/file_search/service.hpp"
#include "features/notes/folder_cache.hpp"
#include "features/notes/service.hpp"

namespace fennowick_lib::features::notes::service {

// Records the parent, whose listing names the entry; the set absorbs repeats, and returning the
// object lets calls be chained.
Touched& Touched::entry(std::string_view path) {
  folders.insert(parent_folder_path(path));
  return *this;
}

void refresh_after_change(platform::AppHandle& app, std::string_view vault_id, const Touched& touched) {
  for (const auto& folder : touched.folders) invalidate_folder_cache(vault_id, folder);
  for (const auto& folder : touched.trees) folder_cache().invalidate_tree(vault_id, folder);
  if (touched.notes) file_search::service::invalidate_index(app, vault_id);
}

}  // namespace fennowick_lib::features::notes::service
