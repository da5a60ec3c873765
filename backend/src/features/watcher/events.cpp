/*
 * Turns one file system change into at most two vault events, and writes an event as JSON.
 * `events_for` first drops changes in the tool folders and the program's own temporary files, then
 * decides by folder, note or other file and by the kind of change. `to_json` takes the type's name
 * and the key for its path from two separate switches, so a new event type needs an entry in both.
 * `changes_note_set` sorts finished events by whether the set of notes may differ. Nothing here
 * keeps state between calls.
 */
#include "features/watcher/events.hpp"

#include "shared/walk.hpp"

namespace fennowick_lib::features::watcher {

using base::json::Json;

namespace {

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new type; the last return is for values outside the enum.
const char* type_name(FsEventType type) {
  switch (type) {
    case FsEventType::NoteChangedExternally:
      return "note_changed_externally";
    case FsEventType::NoteAdded:
      return "note_added";
    case FsEventType::NoteRemoved:
      return "note_removed";
    case FsEventType::AssetChanged:
      return "asset_changed";
    case FsEventType::FolderAdded:
      return "folder_added";
    case FsEventType::FolderRemoved:
      return "folder_removed";
    case FsEventType::TreeChanged:
      return "tree_changed";
    case FsEventType::VaultResynced:
      return "vault_resynced";
  }
  return "";
}

// A null key means the event has no path to send.
const char* path_key(FsEventType type) {
  switch (type) {
    case FsEventType::NoteChangedExternally:
    case FsEventType::NoteAdded:
    case FsEventType::NoteRemoved:
      return "note_path";
    case FsEventType::AssetChanged:
      return "asset_path";
    case FsEventType::FolderAdded:
    case FsEventType::FolderRemoved:
    case FsEventType::TreeChanged:
      return "folder_path";
    case FsEventType::VaultResynced:
      return nullptr;
  }
  return nullptr;
}

// Without a slash `find` gives npos, and `substr` then takes the whole path.
std::string_view first_segment(std::string_view path) { return path.substr(0, path.find('/')); }

std::string_view last_segment(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "a/b/n.md" gives "a/b"; an entry at the top level gives the empty string, which stands for the
// vault's root.
std::string parent_folder_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Empty text is refused, so a name with nothing between two dots does not pass as numbered.
bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "{name}.{pid}.{ticket}.tmp" of an atomic write, ".{name}.rename.{ms}[.{n}].tmp" of a rename and
// ".{name}.replaced.{ms}[.{n}].tmp" of an entry set aside by a move.
bool is_own_temporary(std::string_view name) {
  if (!name.ends_with(".tmp")) return false;
  std::string_view stem = name.substr(0, name.size() - 4);
  auto last = stem.rfind('.');
  // All the temporary forms have a number right before ".tmp", so any other name is ruled out
  // early.
  if (last == std::string_view::npos || !is_digits(stem.substr(last + 1))) return false;
  std::string_view before = stem.substr(0, last);
  auto second = before.rfind('.');
  // For "note.md.41.7.tmp" the stem is "note.md.41.7": 7 passed above and 41 passes here, so it is
  // a temporary. With `second` at 0, as in ".41.7.tmp", no file name comes before the numbers.
  if (second != std::string_view::npos && is_digits(before.substr(second + 1)) && second > 0) return true;
  if (!name.starts_with('.')) return false;
  for (std::string_view purpose : {".rename.", ".replaced."}) {
    // The last occurrence is used, since the file's own name may contain the same word. In
    // ".n.md.rename.1700.tmp" the tail is "1700", which matches; a position of 0 would leave no
    // room for a name.
    auto at = stem.rfind(purpose);
    if (at == std::string_view::npos || at == 0) continue;
    std::string_view tail = stem.substr(at + purpose.size());
    auto dot = tail.find('.');
    if (dot == std::string_view::npos ? is_digits(tail)
                                      : is_digits(tail.substr(0, dot)) && is_digits(tail.substr(dot + 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void to_json(Json& json, const VaultFsEvent& event) {
  json = Json::object();
  json["type"] = type_name(event.type);
  json["vault_id"] = event.vault_id;
  // A resync concerns the whole vault, so its JSON has only the type and the vault id.
  if (const char* key = path_key(event.type)) json[key] = event.path;
}

std::vector<VaultFsEvent> events_for(const Change& change, std::string_view vault_id) {
  std::string_view top = first_segment(change.path);
  // Only the top folder is compared, so "sub/.git/x" is not dropped by this test.
  if (change.path.empty() || top == ".git" || top == ".fennowick") return {};
  if (is_own_temporary(last_segment(change.path))) return {};
  std::string id(vault_id);
  auto event = [&](FsEventType type, std::string path) { return VaultFsEvent{type, id, std::move(path)}; };
  const std::string& path = change.path;

  // A folder rename has no event of its own: the old path is reported as removed and the new one
  // as added.
  if (change.is_folder) {
    switch (change.kind) {
      case ChangeKind::Created:
      case ChangeKind::RenamedTo:
      case ChangeKind::MovedIn:
        return {event(FsEventType::FolderAdded, path)};
      case ChangeKind::Removed:
      case ChangeKind::RenamedFrom:
      case ChangeKind::MovedOut:
        return {event(FsEventType::FolderRemoved, path)};
      case ChangeKind::Modified:
        return {};
    }
    return {};
  }

  bool note = shared::walk::is_note_file(path);
  switch (change.kind) {
    case ChangeKind::Created:
      if (note) return {event(FsEventType::NoteAdded, path)};
      // A new file that is not a note gives no event; a later modification of it is reported as an
      // asset change.
      return {};
    case ChangeKind::Removed:
    case ChangeKind::MovedOut:
      if (note) return {event(FsEventType::NoteRemoved, path)};
      return {};
    case ChangeKind::Modified:
      return {event(note ? FsEventType::NoteChangedExternally : FsEventType::AssetChanged, path)};
    case ChangeKind::RenamedFrom:
    case ChangeKind::RenamedTo:
      // Each side of a rename is reported by itself. For "a/n.md" that is a note change on
      // "a/n.md" and a tree change on "a", the second telling listeners that the folder's entries
      // differ.
      if (note)
        return {event(FsEventType::NoteChangedExternally, path),
                event(FsEventType::TreeChanged, parent_folder_of(path))};
      return {event(FsEventType::AssetChanged, path)};
    case ChangeKind::MovedIn:
      // A note moved in over an open one replaces its text as well.
      if (note) return {event(FsEventType::NoteAdded, path), event(FsEventType::NoteChangedExternally, path)};
      return {};
  }
  return {};
}

// A change to a note's text alone leaves the set as it was. A note rename still counts, through
// the `TreeChanged` event sent beside it.
bool changes_note_set(const VaultFsEvent& event) {
  switch (event.type) {
    case FsEventType::NoteAdded:
    case FsEventType::NoteRemoved:
    case FsEventType::FolderAdded:
    case FsEventType::FolderRemoved:
    case FsEventType::TreeChanged:
    case FsEventType::VaultResynced:
      return true;
    case FsEventType::NoteChangedExternally:
    case FsEventType::AssetChanged:
      return false;
  }
  return false;
}

}  // namespace fennowick_lib::features::watcher
