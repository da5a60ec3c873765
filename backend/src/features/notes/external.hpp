#pragma once
// Single Markdown files outside any vault, addressed by their absolute path. Nothing is kept
// between calls: every command starts again from the path it is given, resolved through its
// links, and works on the resolved file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/ipc/raw_request.hpp"
#include "shared/json/read.hpp"
#include "shared/result.hpp"

namespace fennowick_lib::features::notes::external {

using service::NoteDoc;
using service::NoteMeta;

struct ExternalWriteArgs {
  std::string path;
  std::string markdown;
  std::optional<std::int64_t> expected_mtime_ms;
};
struct ExternalCreateArgs {
  std::string path;
  std::string markdown;
  bool overwrite = false;
};
struct ExternalAssetArgs {
  std::string note_path;
  std::string mime_type;
  std::optional<std::string> file_name;
  std::optional<std::string> custom_filename;
};

// The path as given when it begins with "/" and has a Markdown extension; else "file path must
// be absolute" or "<path> is not a Markdown file".
shared::Result<std::string> require_absolute_markdown(const std::string& path);
// The canonical path of an existing regular Markdown file.
shared::Result<std::filesystem::path> resolve_existing_file(const std::string& path);
// `id` and `path` the resolved path, `name` its last component, the title from its head.
shared::Result<NoteMeta> external_note_meta(const std::filesystem::path& resolved);

shared::Result<NoteDoc> read_external_note_sync(const std::string& path);
shared::Result<NoteMeta> read_external_note_meta_sync(const std::string& path);
// The file's new modification time; nothing (with a warn line) when the text was written but its
// time could not be read back: the save is done all the same.
shared::Result<std::optional<std::int64_t>> write_external_note_sync(const ExternalWriteArgs& args);
// Without `overwrite` the file is created exclusively, and removed again when its content cannot
// be written.
shared::Result<NoteMeta> create_external_note_sync(const ExternalCreateArgs& args);
// The file name (not the path) of the image written beside the note.
shared::Result<std::string> write_external_image_asset_sync(const platform::ipc::Bytes& bytes,
                                                            const ExternalAssetArgs& args);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<shared::Result<NoteDoc>> read_external_note(std::string path);
shared::blocking::Deferred<shared::Result<NoteMeta>> read_external_note_meta(std::string path);
shared::blocking::Deferred<shared::Result<std::optional<std::int64_t>>> write_external_note(ExternalWriteArgs args);
shared::blocking::Deferred<shared::Result<NoteMeta>> create_external_note(ExternalCreateArgs args);
shared::blocking::Deferred<shared::Result<std::string>> write_external_image_asset(
    shared::ipc::RawRequest<ExternalAssetArgs> request);

}  // namespace fennowick_lib::features::notes::external

namespace fennowick_lib::shared::json {

template <>
struct Reader<features::notes::external::ExternalWriteArgs> {
  static Result<features::notes::external::ExternalWriteArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::external::ExternalCreateArgs> {
  static Result<features::notes::external::ExternalCreateArgs> read(const Json& value);
};
template <>
struct Reader<features::notes::external::ExternalAssetArgs> {
  static Result<features::notes::external::ExternalAssetArgs> read(const Json& value);
};

}  // namespace fennowick_lib::shared::json
