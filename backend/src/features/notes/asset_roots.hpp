#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/asset_scheme.hpp"

namespace fennowick_lib::features::notes::service {

// The asset scheme's view of the roots: the root registry and the vault registry for ids, the
// path-safety check for the file inside.
shared::storage::AssetRoots asset_roots(platform::AppHandle& app);

// The size in bytes of the file an asset URL names, found as the scheme finds it (so only a
// file the page could load is told of): for the error state of an image the scheme refused.
base::Result<std::uint64_t> read_asset_size_sync(platform::AppHandle& app, const std::string& url);
shared::blocking::Deferred<base::Result<std::uint64_t>> read_asset_size(platform::AppHandle& app, std::string url);

}  // namespace fennowick_lib::features::notes::service
