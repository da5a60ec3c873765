#pragma once
// Resolving a link target written in one note to the vault-relative path of the note it means:
// relative to the note's folder first, then to the vault root; the first candidate that names an
// existing file wins, else the last one that stays inside the vault.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::wiki_link {

// Joins a "/"-separated relative path onto a base folder: empty and "." segments are skipped,
// ".." removes the last segment. Null when ".." climbs above the base or nothing is left.
std::optional<std::string> resolve_relative_path(std::string_view base_folder, std::string_view relative_path);

// The one or two vault-relative paths a raw target may mean, in the order they are tried.
std::vector<std::string> link_candidates(std::string_view source_path, std::string_view raw_target);

// With the vault's folder known: the first candidate that is an existing regular file inside the
// vault, else the last candidate that passes the path check. Without it: the last candidate that
// is a well-formed vault-relative path. Null when none qualifies.
std::optional<std::string> choose_candidate(const std::optional<std::filesystem::path>& vault_folder,
                                            const std::vector<std::string>& candidates);

base::Result<std::optional<std::string>> resolve_note_link_sync(platform::AppHandle& app, const std::string& vault_id,
                                                                const std::string& source_path,
                                                                const std::string& raw_target);

// The command `resolve_note_link`: the worker on the blocking pool.
shared::blocking::Deferred<base::Result<std::optional<std::string>>> resolve_note_link(platform::AppHandle& app,
                                                                                       std::string vault_id,
                                                                                       std::string source_path,
                                                                                       std::string raw_target);

}  // namespace fennowick_lib::features::notes::wiki_link
