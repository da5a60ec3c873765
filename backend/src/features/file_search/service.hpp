#pragma once
// The file search commands: `search_files` ranks the notes of one vault against a query,
// `search_paths` ranks paths the caller supplies. Both return at most 200 hits, best first.
// A vault's index is dropped through `invalidate_index` whenever the set of its notes may have
// changed: by the one refresh after a change (`notes/change_refresh.hpp`), and when the vault's
// watching ends.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "features/file_search/state.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::file_search::service {

// Drops the vault's cached index; does nothing when the state is not registered.
void invalidate_index(platform::AppHandle& app, std::string_view vault_id);

// The commands; the work runs on the blocking pool.
shared::blocking::Deferred<base::Result<std::vector<FileSearchHit>>> search_files(
    platform::AppHandle& app, FileSearchState& state, std::string vault_id, std::string query, std::uint64_t limit);
shared::blocking::Deferred<base::Result<std::vector<FileSearchHit>>> search_paths(FileSearchState& state,
                                                                                  std::vector<std::string> paths,
                                                                                  std::string query,
                                                                                  std::uint64_t limit);

}  // namespace fennowick_lib::features::file_search::service
