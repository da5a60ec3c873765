/*
 * Registers the commands that list, read and change the notes and folders of a vault. Each one
 * receives the app handle first. Reads and listings name the vault in an argument of its own,
 * whereas most changes pack their parameters into a single "args" object. The quoted names are
 * what the pages send, so renaming one here means changing its callers too.
 */
#include "app/commands/feature_commands.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/folder_stats.hpp"
#include "features/notes/folders.hpp"
#include "features/notes/image_assets.hpp"
#include "features/notes/moving.hpp"
#include "features/notes/reading.hpp"
#include "features/notes/writing.hpp"

namespace fennowick_lib::app {

void add_notes_commands(Registry& registry) {
  namespace notes = features::notes::service;
  // File work: each body waits for its worker on the blocking pool.
  registry.add_async("list_notes", notes::list_notes, app_handle, arg<std::string>("vaultId"));
  registry.add_async("read_note", notes::read_note, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("noteId"));
  registry.add_async("read_note_meta", notes::read_note_meta, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("noteId"));
  // The plural form takes a list of ids, so metadata for many notes costs one call instead of one
  // for each note.
  registry.add_async("read_notes_meta", notes::read_notes_meta, app_handle, arg<std::string>("vaultId"),
                     arg<std::vector<std::string>>("noteIds"));
  registry.add_async("list_folders", notes::list_folders, app_handle, arg<std::string>("vaultId"));
  registry.add_async("write_note", notes::write_note, app_handle, arg<notes::NoteWriteArgs>("args"));
  registry.add_async("create_note", notes::create_note, app_handle, arg<notes::NoteCreateArgs>("args"));
  registry.add_async("delete_note", notes::delete_note, app_handle, arg<notes::NoteDeleteArgs>("args"));
  registry.add_async("rename_note", notes::rename_note, app_handle, arg<notes::NoteRenameArgs>("args"));
  // Offset and limit let the caller fetch a large folder in pages; both are unsigned.
  registry.add_async("list_folder_contents", notes::list_folder_contents, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("folderPath"), arg<std::uint64_t>("offset"), arg<std::uint64_t>("limit"));
  registry.add_async("get_folder_stats", notes::get_folder_stats, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("folderPath"));
  registry.add_async("create_folder", notes::create_folder, app_handle, arg<notes::FolderCreateArgs>("args"));
  registry.add_async("rename_folder", notes::rename_folder, app_handle, arg<notes::FolderRenameArgs>("args"));
  registry.add_async("delete_folder", notes::delete_folder, app_handle, arg<notes::FolderDeleteArgs>("args"));
  // One command moves a whole set of items, described together in its argument object.
  registry.add_async("move_items", notes::move_items, app_handle, arg<notes::MoveItemsArgs>("args"));
  // The one command here that reads the raw request body instead of named arguments.
  registry.add_async("write_image_asset", notes::write_image_asset, app_handle, raw_body<notes::WriteImageAssetArgs>);
}

}  // namespace fennowick_lib::app
