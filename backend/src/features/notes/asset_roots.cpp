/*
 * Ties the asset scheme to the workspace's registered folders and answers size queries through
 * those same callbacks, so both find a file by one route.
 */
#include "features/notes/asset_roots.hpp"

#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"

namespace fennowick_lib::features::notes::service {

// The callbacks keep a reference to `app`, which must outlive the returned value.
shared::storage::AssetRoots asset_roots(platform::AppHandle& app) {
  return {
      .folder_of = [&app](std::string_view root_id) -> std::optional<std::filesystem::path> {
        // The reason for a failed lookup is dropped; the scheme sees just an id without a folder.
        auto folder = workspace::service::vault_path(app, root_id);
        if (!folder) return std::nullopt;
        return std::move(folder).value();
      },
      .registered_folders = [&app] { return workspace::service::registered_root_folders(app); },
      .open_inside = open_asset_inside,
  };
}

base::Result<std::uint64_t> read_asset_size_sync(platform::AppHandle& app, const std::string& url) {
  auto found = shared::storage::open_asset(url, asset_roots(app));
  // The int alternative means no file was opened.
  if (std::holds_alternative<int>(found)) return base::fail("no file to show at " + url);
  return std::get<shared::storage::AssetFile>(found).size;
}

shared::blocking::Deferred<base::Result<std::uint64_t>> read_asset_size(platform::AppHandle& app, std::string url) {
  return shared::blocking::run_blocking([&app, url = std::move(url)] { return read_asset_size_sync(app, url); });
}

}  // namespace fennowick_lib::features::notes::service
