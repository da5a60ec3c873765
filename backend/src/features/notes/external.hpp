#pragma once
// Single Markdown files outside any vault, addressed by their absolute path. Nothing is kept
// between calls: every command starts again from the path it is given, resolved through its
// links, and works on the resolved file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json/read.hpp"
#include "base/result.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/ipc/raw_request.hpp"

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
base::Result<std::string> require_absolute_markdown(const std::string& path);
// The canonical path of an existing regular Markdown file.
base::Result<std::filesystem::path> resolve_existing_file(const std::string& path);
// `id` and `path` the resolved path, `name` its last component, the title from its head.
base::Result<NoteMeta> external_note_meta(const std::filesystem::path& resolved);

base::Result<NoteDoc> read_external_note_sync(const std::string& path);
base::Result<NoteMeta> read_external_note_meta_sync(const std::string& path);
// The file's new modification time; nothing (with a warn line) when the text was written but its
// time could not be read back: the save is done all the same.
base::Result<std::optional<std::int64_t>> write_external_note_sync(const ExternalWriteArgs& args);
// Without `overwrite` the file is created exclusively, and removed again when its content cannot
// be written.
base::Result<NoteMeta> create_external_note_sync(const ExternalCreateArgs& args);
// The file name (not the path) of the image written beside the note.
base::Result<std::string> write_external_image_asset_sync(const platform::ipc::Bytes& bytes,
                                                          const ExternalAssetArgs& args);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<base::Result<NoteDoc>> read_external_note(std::string path);
shared::blocking::Deferred<base::Result<NoteMeta>> read_external_note_meta(std::string path);
shared::blocking::Deferred<base::Result<std::optional<std::int64_t>>> write_external_note(ExternalWriteArgs args);
shared::blocking::Deferred<base::Result<NoteMeta>> create_external_note(ExternalCreateArgs args);
shared::blocking::Deferred<base::Result<std::string>> write_external_image_asset(
    shared::ipc::RawRequest<ExternalAssetArgs> request);

}  // namespace fennowick_lib::features::notes::external

namespace fennowick_lib::base::json {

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

}  // namespace fennowick_lib::base::json
