#pragma once
// The records the note, folder and move commands hand to the page and the argument records they
// take from it. Records are written compactly with their keys in field order; argument records
// are read from an object (keys in any order, others ignored) or from an array of every field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/read.hpp"
#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "features/notes/service.hpp"

namespace fennowick_lib::features::notes::service {

// A note with its whole text.
struct NoteDoc {
  NoteMeta meta;
  std::string markdown;
};
FENNOWICK_JSON_RECORD(NoteDoc, meta, markdown)

// One note's metadata, or why it could not be read (the text a single read fails with).
struct NoteMetaReading {
  std::optional<NoteMeta> meta;
  std::string error;
};
void to_json(base::json::Json& json, const NoteMetaReading& reading);

// What a subfolder holds, as far as the tree cares.
enum class MarkdownSubtree { HasMarkdown, NoMarkdown, Empty };
void to_json(base::json::Json& json, MarkdownSubtree subtree);

struct FolderMeta {
  std::string path;
  MarkdownSubtree markdown_subtree = MarkdownSubtree::Empty;
};
FENNOWICK_JSON_RECORD(FolderMeta, path, markdown_subtree)

// One page of a folder's children.
struct FolderContents {
  std::vector<NoteMeta> notes;
  std::vector<FolderMeta> subfolders;
  std::uint64_t total_count = 0;
  bool has_more = false;
};
FENNOWICK_JSON_RECORD(FolderContents, notes, subfolders, total_count, has_more)

struct FolderStats {
  std::uint64_t note_count = 0;
  std::uint64_t folder_count = 0;
};
FENNOWICK_JSON_RECORD(FolderStats, note_count, folder_count)

struct NoteWriteArgs {
  std::string vault_id;
  std::string note_id;
  std::string markdown;
  std::optional<std::int64_t> expected_mtime_ms;
};
struct NoteCreateArgs {
  std::string vault_id;
  std::string note_path;
  std::string initial_markdown;
};
struct NoteRenameArgs {
  std::string vault_id;
  std::string from;
  std::string to;
};
struct NoteDeleteArgs {
  std::string vault_id;
  std::string note_id;
};

struct FolderCreateArgs {
  std::string vault_id;
  std::string parent_path;
  std::string folder_name;
};
struct FolderRenameArgs {
  std::string vault_id;
  std::string from_path;
  std::string to_path;
};
struct FolderDeleteArgs {
  std::string vault_id;
  std::string folder_path;
};

struct MoveItem {
  std::string path;
  bool is_folder = false;
};
struct MoveItemsArgs {
  std::string vault_id;
  std::vector<MoveItem> items;
  std::string target_folder;
  bool overwrite = false;
};
// One outcome of `move_items`; `error` is null on success.
struct MoveItemResult {
  std::string path;
  std::string new_path;
  bool success = false;
  std::optional<std::string> error;

  bool operator==(const MoveItemResult&) const = default;
};
FENNOWICK_JSON_RECORD(MoveItemResult, path, new_path, success, error)

}  // namespace fennowick_lib::features::notes::service

namespace fennowick_lib::base::json {

template <>
struct Reader<features::notes::service::NoteWriteArgs> {
  static Result<features::notes::service::NoteWriteArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::NoteCreateArgs> {
  static Result<features::notes::service::NoteCreateArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::NoteRenameArgs> {
  static Result<features::notes::service::NoteRenameArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::NoteDeleteArgs> {
  static Result<features::notes::service::NoteDeleteArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::FolderCreateArgs> {
  static Result<features::notes::service::FolderCreateArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::FolderRenameArgs> {
  static Result<features::notes::service::FolderRenameArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::FolderDeleteArgs> {
  static Result<features::notes::service::FolderDeleteArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::service::MoveItem> {
  static Result<features::notes::service::MoveItem> read(const Json& value);
};
template <>
struct Reader<features::notes::service::MoveItemsArgs> {
  static Result<features::notes::service::MoveItemsArgs> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
