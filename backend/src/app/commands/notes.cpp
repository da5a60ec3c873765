#include "app/commands/feature_commands.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/folder_stats.hpp"
#include "features/notes/reading.hpp"

namespace fennowick_lib::app {

void add_notes_commands(Registry& registry) {
  namespace notes = features::notes::service;
  // File work: each body waits for its worker on the blocking pool.
  registry.add_async("list_notes", notes::list_notes, app_handle, arg<std::string>("vaultId"));
  registry.add_async("read_note", notes::read_note, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("noteId"));
  registry.add_async("read_note_meta", notes::read_note_meta, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("noteId"));
  registry.add_async("list_folders", notes::list_folders, app_handle, arg<std::string>("vaultId"));
  registry.add_async("list_folder_contents", notes::list_folder_contents, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("folderPath"), arg<std::uint64_t>("offset"), arg<std::uint64_t>("limit"));
  registry.add_async("get_folder_stats", notes::get_folder_stats, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("folderPath"));
}

}  // namespace fennowick_lib::app
