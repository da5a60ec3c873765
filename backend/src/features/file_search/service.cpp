/*
 * Connects the search commands to the shared index table and moves their work onto the blocking
 * pool. A vault search first resolves the vault's folder and then goes through the cached index,
 * while a search over supplied paths needs neither.
 */
#include "features/file_search/service.hpp"

#include <memory>
#include <utility>

#include "features/workspace/service.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::file_search::service {

using shared::blocking::run_blocking;

void invalidate_index(platform::AppHandle& app, std::string_view vault_id) {
  if (auto* state = app.state<FileSearchState>()) state->invalidate(vault_id);
}

shared::blocking::Deferred<base::Result<std::vector<FileSearchHit>>> search_files(
    platform::AppHandle& app, FileSearchState& state, std::string vault_id, std::string query, std::uint64_t limit) {
  // The strings are moved in and `state.indexes` is copied, so the work does not refer to `state`.
  // `app` is held by reference and has to outlive the work.
  return run_blocking([&app, indexes = state.indexes, vault_id = std::move(vault_id), query = std::move(query),
                       limit]() -> base::Result<std::vector<FileSearchHit>> {
    auto folder = workspace::service::vault_path(app, vault_id);
    // An unresolved vault reaches the caller as an error, unlike a failed index build, which gives
    // an empty list.
    if (!folder) return std::move(folder).take_error();
    return indexes->search(vault_id, *folder, query, limit);
  });
}

shared::blocking::Deferred<base::Result<std::vector<FileSearchHit>>> search_paths(FileSearchState& state,
                                                                                  std::vector<std::string> paths,
                                                                                  std::string query,
                                                                                  std::uint64_t limit) {
  return run_blocking([indexes = state.indexes, paths = std::move(paths), query = std::move(query), limit] {
    return indexes->search_supplied_paths(paths, query, limit);
  });
}

}  // namespace fennowick_lib::features::file_search::service
