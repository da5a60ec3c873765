#pragma once
// One page of a folder's direct children for the file tree: its subfolders, each with what it
// holds, and its notes, sorted, with the number of children and whether more pages follow.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"
#include "features/notes/folder_cache.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::service {

// The one-level read: folders and names ending in ".md", ".git" and ".fennowick" left out;
// folders first, then by name with ASCII letters folded, ties by the exact bytes.
// The folder is given open (an O_PATH descriptor will do).
base::Result<std::vector<FolderEntry>> scan_folder_entries(int folder);

// Looks below the folder for notes, examining at most 20,000 entries.
MarkdownSubtree probe_markdown_subtree(const std::filesystem::path& folder);
// The same for a folder already open for reading, reported as `folder`.
MarkdownSubtree probe_markdown_subtree_of(base::storage::FileDescriptor start, const std::filesystem::path& folder);

// The page of `folder_path` below `root`, its listing kept in `cache`.
base::Result<FolderContents> list_folder_contents_at(FolderCache& cache, const std::filesystem::path& root,
                                                     const std::string& vault_id, const std::string& folder_path,
                                                     std::uint64_t offset, std::uint64_t limit);

base::Result<FolderContents> list_folder_contents_sync(platform::AppHandle& app, const std::string& vault_id,
                                                       const std::string& folder_path, std::uint64_t offset,
                                                       std::uint64_t limit);

// The command: the worker on the blocking pool.
shared::blocking::Deferred<base::Result<FolderContents>> list_folder_contents(
    platform::AppHandle& app, std::string vault_id, std::string folder_path, std::uint64_t offset, std::uint64_t limit);

}  // namespace fennowick_lib::features::notes::service
