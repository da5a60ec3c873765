/*
 * Binds the asset scheme's callbacks to the workspace and notes services; an id whose folder
 * lookup fails yields no folder, not an error.
 */
#include "features/workspace/asset_roots.hpp"

#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"

namespace fennowick_lib::features::workspace {

shared::storage::AssetRoots asset_roots(platform::AppHandle& app) {
  // Two of the callbacks hold `app` by reference, so it must outlive them.
  return {
      .folder_of = [&app](std::string_view root_id) -> std::optional<std::filesystem::path> {
        auto folder = service::vault_path(app, root_id);
        if (!folder) return std::nullopt;
        return std::move(folder).value();
      },
      .registered_folders = [&app] { return service::registered_root_folders(app); },
      .open_inside = notes::service::open_asset_inside,
  };
}

}  // namespace fennowick_lib::features::workspace
