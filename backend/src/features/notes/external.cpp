/*
 * Reads, saves and creates single Markdown files named by an absolute path, and stores images
 * beside them. Requests arrive as JSON, which the readers at the end turn into argument records;
 * each command then moves its arguments into a closure for the blocking pool, where a `_sync`
 * worker does the file work. Except for creation, the workers first pass the path through
 * `resolve_existing_file` and use only the resolved path from then on. Creation resolves just the
 * parent folder, since the file itself may not exist yet. Failures travel back as error texts in
 * the `Result`.
 */
#include "features/notes/external.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_descriptor.hpp"
#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/notes/image_naming.hpp"
#include "features/notes/reading.hpp"
#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::notes::external {

namespace storage = shared::storage;
using base::fail;
using base::Result;
using base::Status;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kNotesExternalLog = "fennowick_lib::features::notes::external";

// The status comes from the caller, so that a reader can pass the one belonging to the very text
// it read. `id` and `path` are the same text, and the lossy conversion means a path that is not
// UTF-8 is shown with replacements rather than refused.
NoteMeta meta_from_status(const std::filesystem::path& resolved, const struct stat& status, std::string title) {
  NoteMeta meta;
  meta.id = base::text::to_utf8_lossy(resolved.native());
  meta.path = meta.id;
  meta.name = base::text::to_utf8_lossy(resolved.filename().native());
  meta.title = std::move(title);
  meta.mtime_ms = service::mtime_ms_of(status);
  meta.size_bytes = static_cast<std::int64_t>(status.st_size);
  return meta;
}

// O_EXCL: of two creations of one path, one gets the file and the other "note already exists".
// A file whose content could not be written is removed again, so no empty or partial note is
// left where the user expects the text.
Status create_exclusively(const std::filesystem::path& target, std::string_view markdown) {
  // O_EXCL also refuses a link standing at the name, even one that leads nowhere, so the text
  // never lands at a link's target. The umask is applied to the 0666.
  base::storage::FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.valid()) {
    if (errno == EEXIST) return fail("note already exists");
    return fail(base::storage::io_error_text(errno));
  }
  // The first error is the one reported: fsync runs only after a complete write, while close runs
  // in either case and its error counts only when nothing failed before it. The removal comes
  // last, once the descriptor is closed.
  Status written = base::storage::write_all(file.get(), markdown);
  if (written && ::fsync(file.get()) != 0) written = fail(base::storage::io_error_text(errno));
  if (file.close() != 0 && written) written = fail(base::storage::io_error_text(errno));
  if (!written) ::unlink(target.c_str());
  return written;
}

}  // namespace

// Looks at the text alone and never at the disk, which is why creation can use it for a file that
// does not exist yet. The empty test must stay first, because `front()` on an empty string is
// undefined.
Result<std::string> require_absolute_markdown(const std::string& path) {
  if (path.empty() || path.front() != '/') return fail("file path must be absolute");
  if (!workspace::service::is_markdown(path)) return fail(path + " is not a Markdown file");
  return path;
}

// The extension is judged on the path as given; links are followed only afterwards, so the
// returned path may carry another name than the one sent.
Result<std::filesystem::path> resolve_existing_file(const std::string& path) {
  if (auto checked = require_absolute_markdown(path); !checked) return std::move(checked).take_error();
  auto resolved = base::storage::resolve_path(path);
  if (!resolved) return fail("cannot open " + path + ": " + base::storage::path_error_text(resolved.error()));
  struct stat status {};
  if (::stat(resolved->c_str(), &status) != 0) return fail(base::storage::io_error_text(errno));
  // A folder can be named like a note too, and opening a FIFO for reading could block the worker;
  // only regular files go on.
  if (!S_ISREG(status.st_mode)) return fail(resolved->string() + " is not a file");
  return std::move(resolved).value();
}

// Takes a fresh status and reads the title from the file by path, for callers that hold no text of
// their own. The path must already be resolved, as nothing is checked here beyond the stat.
Result<NoteMeta> external_note_meta(const std::filesystem::path& resolved) {
  struct stat status {};
  if (::stat(resolved.c_str(), &status) != 0) return fail(base::storage::io_error_text(errno));
  return meta_from_status(resolved, status, service::extract_title(resolved));
}

Result<NoteDoc> read_external_note_sync(const std::string& path) {
  platform::log::debug(kNotesExternalLog, "Reading external note path={}", path);
  auto resolved = resolve_existing_file(path);
  if (!resolved) return std::move(resolved).take_error();
  // The text and the time come from one descriptor, so the time never belongs to newer text.
  auto version = service::read_consistent(*resolved);
  // Invalid UTF-8 is turned into a failed `version`, so it shares the logging and the return below
  // with a failed read.
  if (version && !base::text::is_valid_utf8(version->text)) version = fail("stream did not contain valid UTF-8");
  if (!version) {
    platform::log::error(kNotesExternalLog, "Failed to read external note {}: {}", resolved->string(), version.error());
    return std::move(version).take_error();
  }
  NoteDoc doc;
  // The title is taken while the text is still in `version`; the next statement moves it out, so
  // the two cannot change places.
  doc.meta = meta_from_status(*resolved, version->status, service::title_from_head(version->text, *resolved));
  doc.markdown = std::move(version->text);
  return doc;
}

Result<NoteMeta> read_external_note_meta_sync(const std::string& path) {
  platform::log::debug(kNotesExternalLog, "Reading external note meta path={}", path);
  auto resolved = resolve_existing_file(path);
  if (!resolved) return std::move(resolved).take_error();
  return external_note_meta(*resolved);
}

// Resolves the file, compares its time with the one the caller expects, writes, then reads the new
// time back. The returned value can serve as `expected_mtime_ms` for the next save.
Result<std::optional<std::int64_t>> write_external_note_sync(const ExternalWriteArgs& args) {
  platform::log::debug(kNotesExternalLog, "Writing external note path={}", args.path);
  auto resolved = resolve_existing_file(args.path);
  if (!resolved) return std::move(resolved).take_error();
  struct stat status {};
  bool has_status = ::stat(resolved->c_str(), &status) == 0;
  // Without an expected time the save goes ahead whatever is on disk. With one, the times must be
  // equal, not merely no newer: 1000 expected and 2000 or 500 found both give
  // "conflict:mtime_mismatch", and the file is left untouched.
  if (args.expected_mtime_ms) {
    if (!has_status) return fail("conflict:file_missing");
    if (service::mtime_ms_of(status) != *args.expected_mtime_ms) return fail("conflict:mtime_mismatch");
  }
  // The file keeps its permission bits.
  std::optional<unsigned> mode;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  if (has_status) mode = status.st_mode & 07777;
  // The resolved path is written, so a link through which the note was named stays a link.
  if (auto written = base::storage::write_file_atomic(*resolved, args.markdown, mode); !written) {
    return std::move(written).take_error();
  }
  auto meta = service::file_meta(*resolved);
  if (!meta) {
    platform::log::warn(kNotesExternalLog, "Wrote external note {} but could not read its modification time: {}",
                        resolved->string(), meta.error());
    return std::optional<std::int64_t>{};
  }
  return std::optional<std::int64_t>(meta->first);
}

// Checks the path as text, resolves its parent folder, then writes the file under the given name
// inside it and reports what is on disk afterwards.
Result<NoteMeta> create_external_note_sync(const ExternalCreateArgs& args) {
  platform::log::info(kNotesExternalLog, "Creating external note path={} overwrite={}", args.path, args.overwrite);
  if (auto checked = require_absolute_markdown(args.path); !checked) return std::move(checked).take_error();
  std::filesystem::path given(args.path);
  std::filesystem::path parent = given.parent_path();
  if (given == given.root_path() || parent.empty()) return fail(args.path + " has no containing folder");
  // `filename()` is empty for a path that ends in "/", and "." or ".." would name a folder instead
  // of a new file.
  std::filesystem::path name = given.filename();
  if (name.empty() || name == "." || name == "..") return fail(args.path + " has no file name");
  auto folder = base::storage::resolve_path(parent);
  if (!folder)
    return fail("cannot write to " + parent.string() + ": " + base::storage::path_error_text(folder.error()));
  if (!base::storage::is_folder(*folder)) {
    return fail(folder->string() + " is not a folder");
  }
  // The last component is joined on unresolved: there may be nothing to resolve yet, and exclusive
  // creation has to see the name itself.
  std::filesystem::path target = *folder / name;
  if (args.overwrite) {
    std::optional<unsigned> mode;
    struct stat status {};
    // Only a regular file already at the target hands on its permission bits; otherwise no mode is
    // passed to the write.
    if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) mode = status.st_mode & 07777;
    if (auto written = base::storage::write_file_atomic(target, args.markdown, mode); !written) {
      return std::move(written).take_error();
    }
  } else if (auto created = create_exclusively(target, args.markdown); !created) {
    return std::move(created).take_error();
  }
  return external_note_meta(target);
}

// The note must exist, since its resolved location decides the folder: for a note reached through
// a link, the image goes beside the link's target.
Result<std::string> write_external_image_asset_sync(const platform::ipc::Bytes& bytes, const ExternalAssetArgs& args) {
  platform::log::debug(kNotesExternalLog, "Writing external image asset note_path={}", args.note_path);
  auto note = resolve_existing_file(args.note_path);
  if (!note) return std::move(note).take_error();
  std::filesystem::path folder = note->parent_path();
  if (folder.empty()) return fail("invalid note path");
  // A view of the request's bytes, not a copy; it is valid for this call because `bytes` outlives
  // it.
  std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto name = image_naming::image_file_name(args.custom_filename, args.file_name, note->string(), args.mime_type,
                                            storage::now_ms(), content);
  if (!name) return std::move(name).take_error();
  // The flag tells the writer whether the caller chose the name or it was derived from the other
  // arguments.
  return image_naming::write_image_file(folder, *name, args.custom_filename.has_value(), content);
}

// The path is moved into the closure, which keeps it alive until the worker has run. The commands
// below do the same with their arguments.
shared::blocking::Deferred<Result<NoteDoc>> read_external_note(std::string path) {
  return run_blocking([path = std::move(path)] { return read_external_note_sync(path); });
}

shared::blocking::Deferred<Result<NoteMeta>> read_external_note_meta(std::string path) {
  return run_blocking([path = std::move(path)] { return read_external_note_meta_sync(path); });
}

shared::blocking::Deferred<Result<std::optional<std::int64_t>>> write_external_note(ExternalWriteArgs args) {
  return run_blocking([args = std::move(args)] { return write_external_note_sync(args); });
}

shared::blocking::Deferred<Result<NoteMeta>> create_external_note(ExternalCreateArgs args) {
  return run_blocking([args = std::move(args)] { return create_external_note_sync(args); });
}

// The whole request moves into the closure, image bytes included, so the worker can refer to them
// without copying.
shared::blocking::Deferred<Result<std::string>> write_external_image_asset(
    shared::ipc::RawRequest<ExternalAssetArgs> request) {
  return run_blocking(
      [request = std::move(request)] { return write_external_image_asset_sync(request.bytes, request.args); });
}

}  // namespace fennowick_lib::features::notes::external

namespace fennowick_lib::base::json {

namespace external = features::notes::external;

// Fields are read one after another, and the first that fails ends the read with its error.
// `*expected` unwraps only the `Result`; the optional inside it is passed on, empty when no time
// was sent.
Result<external::ExternalWriteArgs> Reader<external::ExternalWriteArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "ExternalWriteArgs", {"path", "markdown", "expected_mtime_ms"}, 2);
  if (!reader) return std::move(reader).take_error();
  auto path = reader->required<std::string>("path");
  if (!path) return std::move(path).take_error();
  auto markdown = reader->required<std::string>("markdown");
  if (!markdown) return std::move(markdown).take_error();
  auto expected = reader->optional<std::int64_t>("expected_mtime_ms");
  if (!expected) return std::move(expected).take_error();
  return external::ExternalWriteArgs{std::move(path).value(), std::move(markdown).value(), *expected};
}

// `overwrite` is required here although the record defaults it to false, so a request has to state
// its choice.
Result<external::ExternalCreateArgs> Reader<external::ExternalCreateArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "ExternalCreateArgs", {"path", "markdown", "overwrite"});
  if (!reader) return std::move(reader).take_error();
  auto path = reader->required<std::string>("path");
  if (!path) return std::move(path).take_error();
  auto markdown = reader->required<std::string>("markdown");
  if (!markdown) return std::move(markdown).take_error();
  auto overwrite = reader->required<bool>("overwrite");
  if (!overwrite) return std::move(overwrite).take_error();
  return external::ExternalCreateArgs{std::move(path).value(), std::move(markdown).value(), *overwrite};
}

// The values are placed by position. `file_name` and `custom_filename` have the same type, so
// swapping them, here or in the record, would still compile.
Result<external::ExternalAssetArgs> Reader<external::ExternalAssetArgs>::read(const Json& value) {
  auto reader =
      RecordReader::open(value, "ExternalAssetArgs", {"note_path", "mime_type", "file_name", "custom_filename"}, 2);
  if (!reader) return std::move(reader).take_error();
  auto note_path = reader->required<std::string>("note_path");
  if (!note_path) return std::move(note_path).take_error();
  auto mime_type = reader->required<std::string>("mime_type");
  if (!mime_type) return std::move(mime_type).take_error();
  auto file_name = reader->optional<std::string>("file_name");
  if (!file_name) return std::move(file_name).take_error();
  auto custom_filename = reader->optional<std::string>("custom_filename");
  if (!custom_filename) return std::move(custom_filename).take_error();
  return external::ExternalAssetArgs{std::move(note_path).value(), std::move(mime_type).value(), *file_name,
                                     *custom_filename};
}

}  // namespace fennowick_lib::base::json
