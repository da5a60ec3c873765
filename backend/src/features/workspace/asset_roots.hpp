#pragma once

#include "platform/app_handle.hpp"
#include "shared/storage/asset_scheme.hpp"

namespace fennowick_lib::features::workspace {

// The asset scheme's view of the roots: the root registry and the vault registry for ids, the
// path-safety check for the file inside.
shared::storage::AssetRoots asset_roots(platform::AppHandle& app);

}  // namespace fennowick_lib::features::workspace
