/*
 * Turns outgoing note records into JSON and incoming JSON into the argument structs of the note,
 * folder and move commands. Each reader follows one path: RecordReader::open takes the value with
 * the record's name and field names, take_field fills the required members one by one, and the
 * finished struct is returned. The first refusal ends the read and is handed back as the error, so
 * a half-filled struct never reaches a caller. The readers check shape only; paths and ids pass
 * through here as plain text.
 */
#include "features/notes/records.hpp"

namespace fennowick_lib::features::notes::service {

using base::json::Json;

// The result holds exactly one key, "meta" or "error". When the metadata is present, any text in
// `error` is left out. Starting from a fresh object drops whatever `json` held before.
void to_json(Json& json, const NoteMetaReading& reading) {
  json = Json::object();
  if (reading.meta)
    json["meta"] = *reading.meta;
  else
    json["error"] = reading.error;
}

// These three words are what the page receives, so renaming one changes the format. There is no
// default case: a new enumerator needs its own branch, or `json` keeps its previous content.
void to_json(Json& json, MarkdownSubtree subtree) {
  switch (subtree) {
    case MarkdownSubtree::HasMarkdown:
      json = "has_markdown";
      return;
    case MarkdownSubtree::NoMarkdown:
      json = "no_markdown";
      return;
    case MarkdownSubtree::Empty:
      json = "empty";
      return;
  }
}

}  // namespace fennowick_lib::features::notes::service

namespace fennowick_lib::base::json {

namespace notes = features::notes::service;

namespace {

// Reads one field into `out`; false (with the reader's refusal in `failure`) when it cannot.
template <class T>
bool take_field(const RecordReader& reader, std::string_view field, T& out, std::optional<Error>& failure) {
  // T is deduced from `out`, so the declared type of the struct member decides what the field must
  // hold. Changing a member's type changes what its reader asks for.
  auto value = reader.required<T>(field);
  if (!value) {
    failure = std::move(value).take_error();
    return false;
  }
  // Reached only after the check above, so `out` keeps its earlier value when the field is
  // refused.
  out = std::move(value).value();
  return true;
}

}  // namespace

Result<notes::NoteWriteArgs> Reader<notes::NoteWriteArgs>::read(const Json& value) {
  // The names stand in the order of the struct's members. An argument array carries no keys, so
  // position is all that tells its values apart; keep this order when adding a field.
  auto reader = RecordReader::open(value, "NoteWriteArgs", {"vault_id", "note_id", "markdown", "expected_mtime_ms"});
  if (!reader) return std::move(reader).take_error();
  notes::NoteWriteArgs args;
  std::optional<Error> failure;
  // The || chain stops at the first false, so later fields are not read and the reported error
  // belongs to the earliest bad field in this order. take_field sets `failure` whenever it returns
  // false, which is why dereferencing it below needs no check.
  if (!take_field(*reader, "vault_id", args.vault_id, failure) ||
      !take_field(*reader, "note_id", args.note_id, failure) ||
      !take_field(*reader, "markdown", args.markdown, failure)) {
    return std::move(*failure);
  }
  // This field is asked for with `optional` instead of going through take_field, which treats its
  // field as required. A refusal still fails the whole read; otherwise the value is stored in the
  // optional member.
  auto expected = reader->optional<std::int64_t>("expected_mtime_ms");
  if (!expected) return std::move(expected).take_error();
  args.expected_mtime_ms = *expected;
  return args;
}

Result<notes::NoteCreateArgs> Reader<notes::NoteCreateArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "NoteCreateArgs", {"vault_id", "note_path", "initial_markdown"});
  if (!reader) return std::move(reader).take_error();
  notes::NoteCreateArgs args;
  std::optional<Error> failure;
  // `initial_markdown` is read as required too, so a caller creating a blank note still has to
  // send it, as empty text.
  if (!take_field(*reader, "vault_id", args.vault_id, failure) ||
      !take_field(*reader, "note_path", args.note_path, failure) ||
      !take_field(*reader, "initial_markdown", args.initial_markdown, failure)) {
    return std::move(*failure);
  }
  return args;
}

Result<notes::NoteRenameArgs> Reader<notes::NoteRenameArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "NoteRenameArgs", {"vault_id", "from", "to"});
  if (!reader) return std::move(reader).take_error();
  notes::NoteRenameArgs args;
  std::optional<Error> failure;
  // Both ends of the rename are taken as given; equal or malformed paths are not noticed at this
  // stage.
  if (!take_field(*reader, "vault_id", args.vault_id, failure) || !take_field(*reader, "from", args.from, failure) ||
      !take_field(*reader, "to", args.to, failure)) {
    return std::move(*failure);
  }
  return args;
}

Result<notes::NoteDeleteArgs> Reader<notes::NoteDeleteArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "NoteDeleteArgs", {"vault_id", "note_id"});
  if (!reader) return std::move(reader).take_error();
  notes::NoteDeleteArgs args;
  std::optional<Error> failure;
  if (!take_field(*reader, "vault_id", args.vault_id, failure) ||
      !take_field(*reader, "note_id", args.note_id, failure)) {
    return std::move(*failure);
  }
  return args;
}

Result<notes::FolderCreateArgs> Reader<notes::FolderCreateArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "FolderCreateArgs", {"vault_id", "parent_path", "folder_name"});
  if (!reader) return std::move(reader).take_error();
  notes::FolderCreateArgs args;
  std::optional<Error> failure;
  // `parent_path` is required even for a folder at the vault root, where it is the empty text.
  if (!take_field(*reader, "vault_id", args.vault_id, failure) ||
      !take_field(*reader, "parent_path", args.parent_path, failure) ||
      !take_field(*reader, "folder_name", args.folder_name, failure)) {
    return std::move(*failure);
  }
  return args;
}

Result<notes::FolderRenameArgs> Reader<notes::FolderRenameArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "FolderRenameArgs", {"vault_id", "from_path", "to_path"});
  if (!reader) return std::move(reader).take_error();
  notes::FolderRenameArgs args;
  std::optional<Error> failure;
  if (!take_field(*reader, "vault_id", args.vault_id, failure) ||
      !take_field(*reader, "from_path", args.from_path, failure) ||
      !take_field(*reader, "to_path", args.to_path, failure)) {
    return std::move(*failure);
  }
  return args;
}

Result<notes::FolderDeleteArgs> Reader<notes::FolderDeleteArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "FolderDeleteArgs", {"vault_id", "folder_path"});
  if (!reader) return std::move(reader).take_error();
  notes::FolderDeleteArgs args;
  std::optional<Error> failure;
  if (!take_field(*reader, "vault_id", args.vault_id, failure) ||
      !take_field(*reader, "folder_path", args.folder_path, failure)) {
    return std::move(*failure);
  }
  return args;
}

Result<notes::MoveItem> Reader<notes::MoveItem>::read(const Json& value) {
  auto reader = RecordReader::open(value, "MoveItem", {"path", "is_folder"});
  if (!reader) return std::move(reader).take_error();
  notes::MoveItem item;
  std::optional<Error> failure;
  // `is_folder` must be sent with each item: the struct's default of false does not stand in for a
  // field that cannot be read.
  if (!take_field(*reader, "path", item.path, failure) || !take_field(*reader, "is_folder", item.is_folder, failure)) {
    return std::move(*failure);
  }
  return item;
}

Result<notes::MoveItemsArgs> Reader<notes::MoveItemsArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "MoveItemsArgs", {"vault_id", "items", "target_folder", "overwrite"});
  if (!reader) return std::move(reader).take_error();
  notes::MoveItemsArgs args;
  std::optional<Error> failure;
  // `items` is a vector of MoveItem, the record read just above. If the list cannot be read, the
  // whole request is refused rather than passing on the items that were good. `overwrite` is
  // required as well, so its default never decides whether existing files are replaced.
  if (!take_field(*reader, "vault_id", args.vault_id, failure) || !take_field(*reader, "items", args.items, failure) ||
      !take_field(*reader, "target_folder", args.target_folder, failure) ||
      !take_field(*reader, "overwrite", args.overwrite, failure)) {
    return std::move(*failure);
  }
  return args;
}

}  // namespace fennowick_lib::base::json
