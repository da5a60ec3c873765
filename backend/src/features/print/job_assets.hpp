#pragma once
// What the asset scheme serves in the headless PDF mode: the files the chosen note names, also
// those above its folder (`../images/x.png` is common in documentation). The page names such a
// file in the folder form with the nearest folder above the note that holds it.

#include <filesystem>

#include "shared/storage/asset_scheme.hpp"

namespace fennowick_lib::features::print::job_assets {

// Roots for a note whose canonical path is `note_path`: its folder and every folder above it.
shared::storage::AssetRoots asset_roots_for_note(const std::filesystem::path& note_path);

}  // namespace fennowick_lib::features::print::job_assets
