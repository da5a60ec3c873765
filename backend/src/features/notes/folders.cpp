/*
 * Creates, renames and deletes folders through one sequence: find the vault root, check the paths,
 * open the folder that contains the entry, then act on the entry by name relative to that
 * descriptor. After the change a Touched record naming the affected paths goes to
 * refresh_after_change, so it must be filled in before that call. The deferred commands only move
 * their arguments onto the blocking pool and run the matching sync worker.
 */
#include "features/notes/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/storage/file_system.hpp"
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

constexpr std::string_view kNotesFoldersLog = "fennowick_lib::features::notes::service";

// Accepts a single path component only. Refusing a leading dot rules out "." and ".." as well as
// hidden names such as ".git", so the name can be joined to the parent without climbing out of it.
bool is_valid_folder_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.front() != '.';
}

}  // namespace

Status create_folder_sync(platform::AppHandle& app, const FolderCreateArgs& args) {
  platform::log::debug(kNotesFoldersLog, "Creating folder vault_id={} parent_path={} folder_name={}", args.vault_id,
                       args.parent_path, args.folder_name);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  auto base = canonical_vault_root(*root);
  if (!base) return std::move(base).take_error();
  std::filesystem::path parent = *base;
  if (!args.parent_path.empty()) {
    auto resolved = safe_vault_abs(*root, args.parent_path);
    if (!resolved) return std::move(resolved).take_error();
    parent = std::move(resolved).value();
  }
  if (!base::storage::is_folder(parent)) return fail("parent path is not a directory");
  if (!is_valid_folder_name(args.folder_name)) return fail("invalid folder name");
  // The vault-relative spelling, needed beside the absolute one for the protection check. Parent
  // "a/b" and name "c" give "a/b/c"; at the root it is just "c", since joining with an empty
  // parent would produce "/c".
  std::string relative = args.parent_path.empty() ? args.folder_name : args.parent_path + "/" + args.folder_name;
  std::filesystem::path folder = parent / args.folder_name;
  if (auto allowed = refuse_protected(*base, relative, folder); !allowed) return allowed;
  // Made inside the parent's own descriptor: a parent swapped for a link cannot lead it out.
  auto entry = locate_vault_entry(*base, folder);
  if (!entry) return std::move(entry).take_error();
  if (::mkdirat(entry->folder.get(), entry->name.c_str(), 0777) != 0) {
    // Saved at once, because the fstatat below may overwrite errno and the message must describe
    // the mkdirat failure.
    int error = errno;
    struct stat status {};
    // A folder that already exists counts as success, so repeating the command does no harm. A
    // file or a symbolic link of that name is still an error: AT_SYMLINK_NOFOLLOW makes the check
    // look at the link itself, even when it points to a folder.
    bool folder_there = error == EEXIST &&
                        ::fstatat(entry->folder.get(), entry->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(status.st_mode);
    if (!folder_there) return fail(base::storage::io_error_text(error));
  }
  // An empty folder adds no note.
  Touched touched;
  // The parent is the folder whose listing has changed; for a folder made at the root this is the
  // empty path.
  touched.folders.insert(args.parent_path);
  touched.notes = false;
  refresh_after_change(app, args.vault_id, touched);
  return {};
}

Status rename_folder_sync(platform::AppHandle& app, const FolderRenameArgs& args) {
  platform::log::debug(kNotesFoldersLog, "Renaming folder vault_id={} from_path={} to_path={}", args.vault_id,
                       args.from_path, args.to_path);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  // The empty path stands for the root, which can be neither the source nor the target, so this is
  // settled before either path is resolved.
  if (args.from_path.empty() || args.to_path.empty()) return fail("cannot rename vault root");
  auto source = change_entry(*root, args.from_path);
  if (!source) return std::move(source).take_error();
  auto target = change_entry(*root, args.to_path);
  if (!target) return std::move(target).take_error();
  if (!base::storage::is_folder(source->absolute())) return fail("source is not a directory");
  std::string from = source->relative();
  std::string to = target->relative();
  // Moving "a/b" to "a/b/c" would put the folder beneath itself and is refused. Equal paths are
  // let past this check and go on to the rename.
  if (from != to && is_descendant_path(to, from)) return fail("cannot move folder into itself");
  auto from_entry = open_entry(*source);
  if (!from_entry) return std::move(from_entry).take_error();
  // Only the target is opened with Missing::Create; the source has to exist already, as the folder
  // check above requires.
  auto to_entry = open_entry(*target, Missing::Create);
  if (!to_entry) return std::move(to_entry).take_error();
  if (auto renamed =
          rename_with_temp_name_at(from_entry->folder.get(), from_entry->name, to_entry->folder.get(), to_entry->name);
      !renamed) {
    return renamed;
  }
  Touched touched;
  // Both ends are recorded because the old and the new location change, while only the old path is
  // entered as a tree. A failed rename has returned above and does not reach this refresh.
  touched.entry(args.from_path).entry(args.to_path).trees.insert(args.from_path);
  refresh_after_change(app, args.vault_id, touched);
  return {};
}

Status delete_folder_sync(platform::AppHandle& app, const FolderDeleteArgs& args) {
  platform::log::debug(kNotesFoldersLog, "Deleting folder vault_id={} folder_path={}", args.vault_id, args.folder_path);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  if (args.folder_path.empty()) return fail("cannot delete vault root");
  auto entry = change_entry(*root, args.folder_path);
  if (!entry) return std::move(entry).take_error();
  if (!base::storage::is_folder(entry->absolute())) return fail("path is not a directory");
  auto opened = open_entry(*entry);
  if (!opened) return std::move(opened).take_error();
  // The result is held rather than returned at once, so that the refresh below runs on success and
  // on failure alike; the caller still receives the removal's own status at the end.
  auto removed = remove_tree_at(opened->folder.get(), opened->name);
  // A removal that stopped part-way has still changed the folder.
  Touched touched;
  touched.entry(args.folder_path).trees.insert(args.folder_path);
  refresh_after_change(app, args.vault_id, touched);
  return removed;
}

shared::blocking::Deferred<Status> create_folder(platform::AppHandle& app, FolderCreateArgs args) {
  return run_blocking([&app, args = std::move(args)] { return create_folder_sync(app, args); });
}

shared::blocking::Deferred<Status> rename_folder(platform::AppHandle& app, FolderRenameArgs args) {
  return run_blocking([&app, args = std::move(args)] { return rename_folder_sync(app, args); });
}

shared::blocking::Deferred<Status> delete_folder(platform::AppHandle& app, FolderDeleteArgs args) {
  return run_blocking([&app, args = std::move(args)] { return delete_folder_sync(app, args); });
}

}  // namespace fennowick_lib::features::notes::service
