/*
 * Saves, creates, deletes and renames single notes in a vault. The workers first resolve the
 * vault's folder, then open the folder that holds the note and do their file work relative to that
 * descriptor, so a folder path swapped afterwards does not redirect the change. Create, delete and
 * rename finish by reporting the touched paths to refresh_after_change, after the disk has
 * changed; a save makes no such call and returns the new modification time instead. The
 * asynchronous forms run the same workers on the blocking pool.
 */
#include "features/notes/writing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_descriptor.hpp"
#include "base/storage/io_error.hpp"
#include "features/notes/change_refresh.hpp"
#include "features/notes/changes.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::notes::service {

using base::fail;
using base::Result;
using base::Status;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kNotesWritingLog = "fennowick_lib::features::notes::service";

// The status of the entry itself, or nothing when there is none; a link (one swapped in after
// the checks) or anything but a regular file is refused.
Result<std::optional<struct stat>> note_status(const OpenedEntry& entry) {
  struct stat status {};
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing entry is a valid answer, not a failure: write_note_sync turns it into a conflict
    // or a first save, depending on whether a time was expected.
    if (errno == ENOENT) return std::optional<struct stat>();
    return fail(base::storage::io_error_text(errno));
  }
  // Only AT_SYMLINK_NOFOLLOW above lets a link show up here; without it the status would be that
  // of the link's target. The regular-file test would refuse a link too, but with a less telling
  // message.
  if (S_ISLNK(status.st_mode)) return fail("note path contains symlink component");
  if (!S_ISREG(status.st_mode)) return fail("not a regular file");
  return std::optional<struct stat>(status);
}

}  // namespace

// The result uses the same clock and unit as expected_mtime_ms, so a caller can pass it as the
// expected time of its next save. Without an expected time the save overwrites whatever regular
// file is there, or makes a new one.
Result<std::int64_t> write_note_sync(platform::AppHandle& app, const NoteWriteArgs& args) {
  platform::log::debug(kNotesWritingLog, "Writing note vault_id={} note_id={}", args.vault_id, args.note_id);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  // A time check needs the note to exist: its folders are never made for it.
  bool checked = args.expected_mtime_ms.has_value();
  auto entry = writable_entry(*root, args.note_id, checked ? Missing::Fail : Missing::Create, FolderFailure::Logged);
  if (!entry) {
    // A missing folder means the note is missing as well, so a checked save reports the same
    // conflict as below. The case is recognised by its error text, which has to stay the exact
    // text that io_error_text gives for ENOENT.
    if (checked && entry.error() == base::storage::io_error_text(ENOENT)) return fail("conflict:file_missing");
    return std::move(entry).take_error();
  }
  auto existing = note_status(*entry);
  if (!existing) return std::move(existing).take_error();
  if (checked) {
    if (!*existing) return fail("conflict:file_missing");
    // The times must be equal, not merely no newer: with 5000 expected, a file at 4000, perhaps
    // restored from a backup, is a conflict just like one at 6000.
    if (mtime_ms_of(**existing) != *args.expected_mtime_ms) return fail("conflict:mtime_mismatch");
  }
  // The replacement keeps the note's permission bits: a private note stays private.
  std::optional<unsigned> mode;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100600 becomes
  // 0600. For a new note the mode stays empty and the choice is left to the writer.
  if (*existing) mode = (*existing)->st_mode & 07777;
  if (auto written = base::storage::write_file_atomic_at(entry->folder.get(), entry->name, args.markdown, mode);
      !written) {
    platform::log::error(kNotesWritingLog, "Failed to write note {}: {}", args.note_id, written.error());
    return std::move(written).take_error();
  }
  // The first status was taken before the write and holds the old time, so the entry is looked up
  // again.
  auto saved = note_status(*entry);
  if (!saved) return std::move(saved).take_error();
  // The note can be removed by another process between the write and this lookup; there is then no
  // time to return.
  if (!*saved) return fail(base::storage::io_error_text(ENOENT));
  return mtime_ms_of(**saved);
}

Result<NoteMeta> create_note_sync(platform::AppHandle& app, const NoteCreateArgs& args) {
  platform::log::info(kNotesWritingLog, "Creating note vault_id={} note_path={}", args.vault_id, args.note_path);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  auto entry = writable_entry(*root, args.note_path, Missing::Create, FolderFailure::Logged);
  if (!entry) return std::move(entry).take_error();
  {
    // O_EXCL makes the existence test and the creation one step, so of two simultaneous creations
    // just one succeeds. A link at that name, even a dangling one, counts as existing. The
    // process's umask still reduces 0666.
    base::storage::FileDescriptor file(
        ::openat(entry->folder.get(), entry->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) {
      if (errno == EEXIST) return fail("note already exists");
      return fail(base::storage::io_error_text(errno));
    }
    if (auto written = base::storage::write_all(file.get(), args.initial_markdown); !written)
      return std::move(written).take_error();
    // Closing by hand lets a write error that the system reports only at close reach the caller.
    // The block ends before the metadata is built, so that step sees the finished file.
    if (file.close() != 0) return fail(base::storage::io_error_text(errno));
  }
  auto meta = build_note_meta(*root, args.note_path);
  if (!meta) return meta;
  refresh_after_change(app, args.vault_id, Touched().entry(meta->path));
  return meta;
}

// Passing no flags to unlinkat means that a folder under the note's name is refused, not removed.
Status delete_note_sync(platform::AppHandle& app, const NoteDeleteArgs& args) {
  platform::log::info(kNotesWritingLog, "Deleting note vault_id={} note_id={}", args.vault_id, args.note_id);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  auto entry = change_entry(*root, args.note_id);
  if (!entry) return std::move(entry).take_error();
  auto opened = open_entry(*entry);
  if (!opened) return std::move(opened).take_error();
  // The entry itself goes: a link is removed, the file it leads to stays.
  if (::unlinkat(opened->folder.get(), opened->name.c_str(), 0) != 0) return fail(base::storage::io_error_text(errno));
  refresh_after_change(app, args.vault_id, Touched().entry(args.note_id));
  return {};
}

// Both paths are checked and the source's folder is opened before the target's folders may be
// created, so a refused source path leaves no new folders behind.
Status rename_note_sync(platform::AppHandle& app, const NoteRenameArgs& args) {
  platform::log::info(kNotesWritingLog, "Renaming note vault_id={} from={} to={}", args.vault_id, args.from, args.to);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  auto source = change_entry(*root, args.from);
  if (!source) return std::move(source).take_error();
  auto target = change_entry(*root, args.to);
  if (!target) return std::move(target).take_error();
  auto from = open_entry(*source);
  if (!from) return std::move(from).take_error();
  auto to = open_entry(*target, Missing::Create);
  if (!to) return std::move(to).take_error();
  struct stat existing {};
  if (::fstatat(to->folder.get(), to->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    struct stat moving {};
    if (::fstatat(from->folder.get(), from->name.c_str(), &moving, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(base::storage::io_error_text(errno));
    // The same entry under another spelling (a change of letter case where case is ignored).
    if (existing.st_dev != moving.st_dev || existing.st_ino != moving.st_ino) return fail("note already exists");
  }
  if (auto renamed = rename_with_temp_name_at(from->folder.get(), from->name, to->folder.get(), to->name); !renamed) {
    return renamed;
  }
  // Both names are reported, since the old one has vanished and the new one has appeared.
  refresh_after_change(app, args.vault_id, Touched().entry(args.from).entry(args.to));
  return {};
}

// The closure owns the arguments because the caller's copies may be gone when the pool runs it.
// The handle is held by reference and must outlive the task; the same holds for the three commands
// below.
shared::blocking::Deferred<Result<std::int64_t>> write_note(platform::AppHandle& app, NoteWriteArgs args) {
  return run_blocking([&app, args = std::move(args)] { return write_note_sync(app, args); });
}

shared::blocking::Deferred<Result<NoteMeta>> create_note(platform::AppHandle& app, NoteCreateArgs args) {
  return run_blocking([&app, args = std::move(args)] { return create_note_sync(app, args); });
}

shared::blocking::Deferred<Status> delete_note(platform::AppHandle& app, NoteDeleteArgs args) {
  return run_blocking([&app, args = std::move(args)] { return delete_note_sync(app, args); });
}

shared::blocking::Deferred<Status> rename_note(platform::AppHandle& app, NoteRenameArgs args) {
  return run_blocking([&app, args = std::move(args)] { return rename_note_sync(app, args); });
}

}  // namespace fennowick_lib::features::notes::service
