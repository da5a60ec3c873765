#pragma once
// Counting what lies below a folder of a vault: the notes and the folders at any depth.

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::service {

// Notes and folders at any depth below the folder (itself not counted), ".git" and
// ".fennowick" left out, links not followed.
FolderStats folder_stats_at(const std::filesystem::path& folder);
// The same for a folder already open for reading, reported as `folder`.
FolderStats folder_stats_of(base::storage::FileDescriptor start, const std::filesystem::path& folder);

base::Result<FolderStats> get_folder_stats_sync(platform::AppHandle& app, const std::string& vault_id,
                                                const std::string& folder_path);

// The command: the worker on the blocking pool.
shared::blocking::Deferred<base::Result<FolderStats>> get_folder_stats(platform::AppHandle& app, std::string vault_id,
                                                                       std::string folder_path);

}  // namespace fennowick_lib::features::notes::service
