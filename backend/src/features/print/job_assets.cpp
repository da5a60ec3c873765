/*
 * Walks from the note's folder up to the root and offers those folders, nearest first, as the
 * registered ones, while folder_of finds nothing.
 */
#include "features/print/job_assets.hpp"

#include "features/notes/service.hpp"

namespace fennowick_lib::features::print::job_assets {

shared::storage::AssetRoots asset_roots_for_note(const std::filesystem::path& note_path) {
  std::vector<std::filesystem::path> folders;
  for (std::filesystem::path folder = note_path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    folders.push_back(folder);
    // The parent of a root is the root itself, so without this break the loop would never end.
    if (folder == folder.root_path()) break;
  }
  return {
      .folder_of = [](std::string_view) -> std::optional<std::filesystem::path> { return std::nullopt; },
      .registered_folders = [folders] { return folders; },
      .open_inside = notes::service::open_asset_inside,
  };
}

}  // namespace fennowick_lib::features::print::job_assets
