/*
 * Serves read requests by turning a vault id into a root path and then either walking the tree
 * below it or opening a single note. Listings take metadata from each entry's status, while
 * reading a note pairs its text with a status taken from the same descriptor. The synchronous
 * functions do the work and report failure through their result; the deferred ones only carry
 * their arguments to the blocking pool. No state is kept here between calls, so each one resolves
 * the vault again.
 */
#include "features/notes/reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/storage/file_descriptor.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/notes/changes.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"
#include "shared/walk.hpp"

namespace fennowick_lib::features::notes::service {

namespace storage = shared::storage;
namespace walk = shared::walk;
using base::fail;
using base::Result;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kNotesReadingLog = "fennowick_lib::features::notes::service";
// A file rewritten in place while it is read is read again this often before the text is
// handed out with the time it had when the read began.
constexpr int kReadAttempts = 4;

// Both statuses come from one descriptor in `read_consistent`, so there it is size and
// modification time, down to the nanosecond, that reveal a change.
bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads until the end of the file rather than up to a size known beforehand, so growth during the
// read is picked up. With full reads, 100000 bytes arrive as 65536, then 34464, then 0, which ends
// the loop.
Result<std::string> read_whole(int fd) {
  std::string text;
  char buffer[65536];
  off_t offset = 0;
  while (true) {
    // The explicit offset leaves the descriptor's own position alone, so another attempt starts at
    // byte 0 without seeking.
    ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      // An interrupted call delivered nothing and `offset` has not moved, so the same range is
      // simply asked for again.
      if (errno == EINTR) continue;
      return fail(base::storage::io_error_text(errno));
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

}  // namespace

Result<ReadVersion> read_consistent(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer; this way the open returns
  // and the type check in the other overload refuses it. O_NOCTTY keeps a terminal from becoming
  // the controlling one.
  base::storage::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return fail(base::storage::io_error_text(errno));
  return read_consistent(file);
}

// Each attempt takes the status, reads everything, then takes the status again. Running out of
// attempts is not an error: the last text is returned with the status from before that read.
Result<ReadVersion> read_consistent(const base::storage::FileDescriptor& file) {
  ReadVersion version;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (::fstat(file.get(), &version.status) != 0) return fail(base::storage::io_error_text(errno));
    // Folders are let through, so that on Linux the read itself fails with the system's own
    // message for a directory.
    if (!S_ISREG(version.status.st_mode) && !S_ISDIR(version.status.st_mode)) return fail("not a regular file");
    auto text = read_whole(file.get());
    if (!text) return std::move(text).take_error();
    version.text = std::move(text).value();
    struct stat after {};
    if (::fstat(file.get(), &after) != 0) return fail(base::storage::io_error_text(errno));
    // The length is compared as well as the two statuses: if both say 10 bytes but 12 were read,
    // the text is read again.
    if (same_version(version.status, after) && static_cast<off_t>(version.text.size()) == after.st_size) break;
  }
  return version;
}

namespace {

Result<std::filesystem::path> resolve_vault(platform::AppHandle& app, const std::string& vault_id) {
  return workspace::service::vault_path(app, vault_id);
}

}  // namespace

Result<std::vector<NoteMeta>> list_notes_at(const std::filesystem::path& root) {
  std::vector<NoteMeta> notes;
  bool outside = false;
  walk::walk_visible(root, [&](const walk::WalkEntry& entry) {
    // The callback has no return value to stop the walk with, so once an entry lies outside the
    // root this flag turns the remaining visits into no-ops. The whole listing then fails instead
    // of returning a partial one.
    if (outside || !walk::markdown_files(entry)) return;
    if (!storage::path_starts_with(entry.path, root)) {
      outside = true;
      return;
    }
    std::string relative = storage::normalize_relative_path(storage::strip_path_prefix(entry.path, root));
    struct stat status {};
    // The status is that of the entry itself, not of a link's target. A file that vanished since
    // the walk found it is skipped, so one lost note does not fail the list.
    if (::lstat(entry.path.c_str(), &status) != 0) {
      platform::log::debug(kNotesReadingLog, "Skipping {} while listing notes: {}", entry.path.string(),
                           base::storage::io_error_text(errno));
      return;
    }
    notes.push_back(note_meta(relative, entry.path, status));
  });
  if (outside) return fail("prefix not found");
  // Sorting makes the result independent of the order in which the walk visits entries.
  std::sort(notes.begin(), notes.end(), [](const NoteMeta& a, const NoteMeta& b) { return a.path < b.path; });
  return notes;
}

Result<std::vector<NoteMeta>> list_notes_sync(platform::AppHandle& app, const std::string& vault_id) {
  platform::log::info(kNotesReadingLog, "Listing notes vault_id={}", vault_id);
  auto root = resolve_vault(app, vault_id);
  if (!root) {
    platform::log::error(kNotesReadingLog, "Failed to resolve vault path for {}: {}", vault_id, root.error());
    return std::move(root).take_error();
  }
  return list_notes_at(*root);
}

Result<NoteDoc> read_note_sync(platform::AppHandle& app, const std::string& vault_id, const std::string& note_id) {
  platform::log::debug(kNotesReadingLog, "Reading note vault_id={} note_id={}", vault_id, note_id);
  auto root = resolve_vault(app, vault_id);
  if (!root) return std::move(root).take_error();
  auto path = safe_vault_abs(*root, note_id);
  if (!path) return std::move(path).take_error();
  auto file = open_note_for_reading(*root, *path);
  // A failed open is folded into `version`, so open, read and encoding failures share the one log
  // and return below.
  auto version = file ? read_consistent(*file) : std::move(file).take_error();
  if (version && !base::text::is_valid_utf8(version->text)) version = fail("stream did not contain valid UTF-8");
  if (!version) {
    platform::log::error(kNotesReadingLog, "Failed to read note {}: {}", note_id, version.error());
    return std::move(version).take_error();
  }
  NoteDoc doc;
  // The metadata must be built before the next line moves the text out of `version`.
  doc.meta = note_meta(note_id, *path, version->status, version->text);
  doc.markdown = std::move(version->text);
  return doc;
}

Result<NoteMeta> read_note_meta_sync(platform::AppHandle& app, const std::string& vault_id,
                                     const std::string& note_id) {
  platform::log::debug(kNotesReadingLog, "Reading note meta vault_id={} note_id={}", vault_id, note_id);
  auto root = resolve_vault(app, vault_id);
  if (!root) return std::move(root).take_error();
  return build_note_meta(*root, note_id);
}

Result<std::vector<NoteMetaReading>> read_notes_meta_sync(platform::AppHandle& app, const std::string& vault_id,
                                                          const std::vector<std::string>& note_ids) {
  platform::log::debug(kNotesReadingLog, "Reading notes meta vault_id={} count={}", vault_id, note_ids.size());
  auto root = resolve_vault(app, vault_id);
  if (!root) return std::move(root).take_error();
  std::vector<NoteMetaReading> readings;
  readings.reserve(note_ids.size());
  // The vault is resolved once for the batch, and each id adds exactly one reading, repeated ids
  // included. A reading holds either metadata with an empty error or no metadata with the error
  // text.
  for (const auto& note_id : note_ids) {
    auto meta = build_note_meta(*root, note_id);
    if (meta)
      readings.push_back({std::move(*meta), {}});
    else
      readings.push_back({std::nullopt, std::move(meta).error()});
  }
  return readings;
}

Result<std::vector<std::string>> list_folders_sync(platform::AppHandle& app, const std::string& vault_id) {
  platform::log::debug(kNotesReadingLog, "Listing folders vault_id={}", vault_id);
  auto root = resolve_vault(app, vault_id);
  if (!root) return std::move(root).take_error();
  std::vector<std::string> folders;
  bool outside = false;
  walk::walk_visible(*root, [&](const walk::WalkEntry& entry) {
    // Depth 0 is the root, which is not listed. The encoding check covers the full path, so
    // folders below one with an undecodable name are left out too, without an error.
    if (outside || !entry.is_folder() || entry.depth == 0 || !base::text::is_valid_utf8(entry.path.native())) return;
    if (!storage::path_starts_with(entry.path, *root)) {
      outside = true;
      return;
    }
    folders.push_back(storage::normalize_relative_path(storage::strip_path_prefix(entry.path, *root)));
  });
  if (outside) return fail("prefix not found");
  std::sort(folders.begin(), folders.end());
  return folders;
}

shared::blocking::Deferred<Result<std::vector<NoteMeta>>> list_notes(platform::AppHandle& app, std::string vault_id) {
  // The id is moved into the closure because the work may run after the caller's string is gone.
  // `app` is captured by reference and must outlive the work, as in the commands below.
  return run_blocking([&app, vault_id = std::move(vault_id)] { return list_notes_sync(app, vault_id); });
}

shared::blocking::Deferred<Result<NoteDoc>> read_note(platform::AppHandle& app, std::string vault_id,
                                                      std::string note_id) {
  return run_blocking([&app, vault_id = std::move(vault_id), note_id = std::move(note_id)] {
    return read_note_sync(app, vault_id, note_id);
  });
}

shared::blocking::Deferred<Result<NoteMeta>> read_note_meta(platform::AppHandle& app, std::string vault_id,
                                                            std::string note_id) {
  return run_blocking([&app, vault_id = std::move(vault_id), note_id = std::move(note_id)] {
    return read_note_meta_sync(app, vault_id, note_id);
  });
}

shared::blocking::Deferred<Result<std::vector<NoteMetaReading>>> read_notes_meta(platform::AppHandle& app,
                                                                                 std::string vault_id,
                                                                                 std::vector<std::string> note_ids) {
  // The closure owns the whole list of ids, so the worker can borrow it for as long as the batch
  // takes.
  return run_blocking([&app, vault_id = std::move(vault_id), note_ids = std::move(note_ids)] {
    return read_notes_meta_sync(app, vault_id, note_ids);
  });
}

shared::blocking::Deferred<Result<std::vector<std::string>>> list_folders(platform::AppHandle& app,
                                                                          std::string vault_id) {
  // A failure in the worker travels inside the deferred result, just as the synchronous call would
  // return it.
  return run_blocking([&app, vault_id = std::move(vault_id)] { return list_folders_sync(app, vault_id); });
}

}  // namespace fennowick_lib::features::notes::service
