/*
 * Registers two searches that share the FileSearchState. One works on a vault given by id, the
 * other on a list of paths sent by the caller, and both take a limit.
 */
#include "app/commands/feature_commands.hpp"
#include "features/file_search/service.hpp"

namespace fennowick_lib::app {

void add_file_search_commands(Registry& registry) {
  namespace search = features::file_search::service;
  using features::file_search::FileSearchState;
  // The walk and the ranking run on the blocking pool.
  registry.add_async("search_files", search::search_files, app_handle, state<FileSearchState>,
                     arg<std::string>("vaultId"), arg<std::string>("query"), arg<std::uint64_t>("limit"));
  // Needs no app handle, since the paths come with the call.
  registry.add_async("search_paths", search::search_paths, state<FileSearchState>,
                     arg<std::vector<std::string>>("paths"), arg<std::string>("query"), arg<std::uint64_t>("limit"));
}

}  // namespace fennowick_lib::app
