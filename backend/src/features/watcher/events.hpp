#pragma once
// What the vault watcher tells the pages, and how one change on disk becomes those events.
//
// The event `vault_fs_event` carries a `VaultFsEvent`: `type`, `vault_id` and one path key.
//   note_changed_externally  note_path    a note's content, metadata or name changed
//   note_added               note_path    a note appeared
//   note_removed             note_path    a note vanished
//   asset_changed            asset_path   another file was written or was one side of a rename
//   folder_added             folder_path  a folder appeared (created, moved in, new name)
//   folder_removed           folder_path  a folder vanished with everything below it
//   tree_changed             folder_path  a file was renamed or moved: this folder's listing changed
//   vault_resynced           (none)       events were lost; the tree and open notes need a fresh look

#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace fennowick_lib::features::watcher {

enum class FsEventType {
  NoteChangedExternally,
  NoteAdded,
  NoteRemoved,
  AssetChanged,
  FolderAdded,
  FolderRemoved,
  TreeChanged,
  VaultResynced,
};

struct VaultFsEvent {
  FsEventType type;
  std::string vault_id;
  // Vault-relative, "/" between segments; empty for `vault_resynced`.
  std::string path;

  bool operator==(const VaultFsEvent&) const = default;
};
void to_json(base::json::Json& json, const VaultFsEvent& event);

// One change seen on disk, its path relative to the vault root.
enum class ChangeKind {
  Created,
  Removed,
  // Written and closed, or its attributes changed.
  Modified,
  // Both sides of a rename inside the vault.
  RenamedFrom,
  RenamedTo,
  // A move out of the vault, or into it from outside.
  MovedOut,
  MovedIn,
};

struct Change {
  ChangeKind kind;
  std::string path;
  bool is_folder = false;
};

// The events of one change, in order. Changes under a top-level ".git" or ".fennowick", and the
// temporary files of the program's own atomic writes and renames, give none.
std::vector<VaultFsEvent> events_for(const Change& change, std::string_view vault_id);

// Whether the events of a change alter the set of notes (and so the file index).
bool changes_note_set(const VaultFsEvent& event);

}  // namespace fennowick_lib::features::watcher
