#include "features/notes/changes.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_system.hpp"
#include "base/storage/folder_chain.hpp"
#include "base/storage/io_error.hpp"
#include "features/notes/service.hpp"
#include "platform/log.hpp"
#include "shared/storage/files.hpp"
#include "shared/walk.hpp"

namespace fennowick_lib::features::notes::service {

namespace storage = shared::storage;
using base::fail;
using base::Result;
using base::Status;
using base::storage::FileDescriptor;

namespace {

constexpr std::string_view kNotesChangesLog = "fennowick_lib::features::notes::service";
constexpr std::string_view kSwappedForLink = "note path contains symlink component";

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A rename for file systems without RENAME_NOREPLACE: nothing may stand at the target.
int checked_rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  struct stat source {};
  if (::fstatat(from_dir, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(source.st_mode)) {
    // A hard link refuses an existing target by itself; the source's name goes once it stands.
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) == 0) {
      if (::unlinkat(from_dir, from.c_str(), 0) == 0) return 0;
      int error = errno;
      ::unlinkat(to_dir, to.c_str(), 0);
      return error;
    }
    if (errno == EEXIST) return EEXIST;
  }
  struct stat target {};
  if (::fstatat(to_dir, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
}

// The new name of a rename or the destination of a move; the leaf itself is not resolved.
Result<std::filesystem::path> rename_target(const std::filesystem::path& root, std::string_view path) {
  auto relative = parse_safe_relative_path(path);
  if (!relative) return std::move(relative).take_error();
  auto segments = relative_segments(path);
  if (segments.empty()) return fail("note path must include a leaf name");
  auto canonical = canonical_vault_root(root);
  std::filesystem::path base = canonical ? *canonical : root;
  std::filesystem::path parent = base;
  if (segments.size() > 1) {
    std::filesystem::path parent_relative;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) parent_relative /= segments[i];
    auto resolved = safe_vault_abs(root, storage::normalize_relative_path(parent_relative));
    if (!resolved) return std::move(resolved).take_error();
    parent = std::move(resolved).value();
  }
  std::filesystem::path target = parent / segments.back();
  if (!storage::path_starts_with(target, base)) return fail("note path escapes vault");
  return target;
}

// A path to be created or written: the checks of a read's path, and no link anywhere on the
// existing part of the path, not even one that stays inside the vault.
Result<std::filesystem::path> write_target(const std::filesystem::path& root, std::string_view path) {
  auto relative = parse_safe_relative_path(path);
  if (!relative) return std::move(relative).take_error();
  auto base = canonical_vault_root(root);
  if (!base) return std::move(base).take_error();
  std::filesystem::path walk = *base;
  for (const auto& segment : relative_segments(path)) {
    walk /= segment;
    if (!base::storage::path_exists(walk)) break;
    struct stat status {};
    if (::lstat(walk.c_str(), &status) != 0) return fail(base::storage::io_error_text(errno));
    if (S_ISLNK(status.st_mode)) return fail(std::string(kSwappedForLink));
  }
  return safe_vault_abs(*base, path);
}

}  // namespace

std::vector<std::string> relative_segments(std::string_view text) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto slash = text.find('/', start);
    auto segment = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!segment.empty() && segment != ".") segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

bool is_protected_path(std::string_view relative_path) {
  auto segments = relative_segments(relative_path);
  if (!segments.empty() && segments.front() == ".fennowick") return true;
  return std::find(segments.begin(), segments.end(), ".git") != segments.end();
}

Status refuse_protected(const std::filesystem::path& base, std::string_view relative_path,
                        const std::filesystem::path& absolute) {
  if (is_protected_path(relative_path)) return fail(std::string(kProtectedPath));
  // A link on the way may lead into a protected folder under another name.
  if (storage::path_starts_with(absolute, base) &&
      is_protected_path(storage::strip_path_prefix(absolute, base).native())) {
    return fail(std::string(kProtectedPath));
  }
  return {};
}

std::string ChangeEntry::relative() const {
  return storage::normalize_relative_path(storage::strip_path_prefix(folder, base) / name);
}

Result<ChangeEntry> locate_entry(const std::filesystem::path& root, std::string_view relative_path) {
  auto target = rename_target(root, relative_path);
  if (!target) return std::move(target).take_error();
  auto canonical = canonical_vault_root(root);
  return ChangeEntry{canonical ? *canonical : root, target->parent_path(), target->filename().native()};
}

Result<ChangeEntry> change_entry(const std::filesystem::path& root, std::string_view relative_path) {
  auto entry = locate_entry(root, relative_path);
  if (!entry) return entry;
  if (auto allowed = refuse_protected(entry->base, relative_path, entry->absolute()); !allowed) {
    return std::move(allowed).take_error();
  }
  return entry;
}

Result<FileDescriptor> open_vault_folder(const std::filesystem::path& base, const std::filesystem::path& folder,
                                         Missing missing) {
  FileDescriptor current(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) return fail(base::storage::io_error_text(errno));
  if (!storage::path_starts_with(folder, base)) return fail("note path escapes vault");
  for (const auto& component : storage::strip_path_prefix(folder, base)) {
    const std::string& name = component.native();
    if (name.empty() || name == ".") continue;
    auto open_next = [&] {
      return FileDescriptor(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    FileDescriptor next = open_next();
    if (!next.valid() && errno == ENOENT && missing == Missing::Create) {
      // Another writer may make the same folder at the same moment: that is no failure.
      if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        return fail(base::storage::io_error_text(errno));
      }
      next = open_next();
    }
    if (!next.valid()) {
      int error = errno;
      struct stat status {};
      if ((error == ENOTDIR || error == ELOOP) &&
          ::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        return fail(std::string(kSwappedForLink));
      }
      return fail(base::storage::io_error_text(error));
    }
    current = std::move(next);
  }
  return current;
}

Result<FileDescriptor> open_vault_folder_for_reading(const std::filesystem::path& base,
                                                     const std::filesystem::path& folder) {
  auto opened = open_vault_folder(base, folder);
  if (!opened) return opened;
  FileDescriptor readable(::openat(opened->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) return fail(base::storage::io_error_text(errno));
  return readable;
}

Result<OpenedEntry> locate_vault_entry(const std::filesystem::path& base, const std::filesystem::path& absolute,
                                       Missing missing) {
  std::string name = absolute.filename().native();
  if (name.empty() || name == "." || name == ".." || !storage::path_starts_with(absolute, base) ||
      storage::same_path(absolute, base)) {
    return fail("invalid note path");
  }
  auto folder = open_vault_folder(base, absolute.parent_path(), missing);
  if (!folder) return std::move(folder).take_error();
  return OpenedEntry{std::move(folder).value(), std::move(name)};
}

Result<OpenedEntry> open_entry(const ChangeEntry& entry, Missing missing) {
  return locate_vault_entry(entry.base, entry.absolute(), missing);
}

Result<FileDescriptor> open_vault_entry(const std::filesystem::path& base, const std::filesystem::path& absolute,
                                        int flags) {
  auto entry = locate_vault_entry(base, absolute);
  if (!entry) return std::move(entry).take_error();
  FileDescriptor opened(::openat(entry->folder.get(), entry->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (opened.valid()) return opened;
  int error = errno;
  struct stat status {};
  if (error == ELOOP && ::fstatat(entry->folder.get(), entry->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode)) {
    return fail(std::string(kSwappedForLink));
  }
  return fail(base::storage::io_error_text(error));
}

Status refuse_unwritable(const std::filesystem::path& root, std::string_view relative_path) {
  if (auto path = write_target(root, relative_path); !path) return std::move(path).take_error();
  return {};
}

Result<OpenedEntry> writable_entry(const std::filesystem::path& root, std::string_view relative_path, Missing missing,
                                   FolderFailure folder_failure) {
  auto path = write_target(root, relative_path);
  if (!path) return std::move(path).take_error();
  auto base = canonical_vault_root(root);
  if (!base) return std::move(base).take_error();
  if (auto allowed = refuse_protected(*base, relative_path, *path); !allowed) return std::move(allowed).take_error();
  auto entry = locate_vault_entry(*base, *path, missing);
  if (!entry && missing == Missing::Create && folder_failure == FolderFailure::Logged) {
    platform::log::error(kNotesChangesLog, "Failed to create directory {}: {}", path->parent_path().string(),
                         entry.error());
  }
  return entry;
}

int rename_noreplace_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  // EINVAL also answers a folder moved into itself; the checked rename then refuses it the same way.
  if (error == EINVAL || error == ENOSYS) return checked_rename_at(from_dir, from, to_dir, to);
  return error;
}

std::string free_temporary_name(int dir, std::string_view name, std::string_view purpose) {
  auto candidate = [&](std::int64_t time, std::uint64_t counter) {
    std::string file = "." + std::string(name) + "." + std::string(purpose) + "." + std::to_string(time);
    if (counter > 0) file += "." + std::to_string(counter);
    return file + ".tmp";
  };
  std::string temporary = candidate(storage::now_ms(), 0);
  struct stat status {};
  for (std::uint64_t counter = 1; ::fstatat(dir, temporary.c_str(), &status, 0) == 0; ++counter) {
    temporary = candidate(storage::now_ms(), counter);
  }
  return temporary;
}

std::optional<TemporaryName> parse_temporary_name(std::string_view temporary, std::string_view purpose) {
  constexpr std::string_view kSuffix = ".tmp";
  if (!temporary.starts_with('.') || !temporary.ends_with(kSuffix)) return std::nullopt;
  std::string_view inner = temporary.substr(1, temporary.size() - 1 - kSuffix.size());
  std::string marker = "." + std::string(purpose) + ".";
  auto at = inner.rfind(marker);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view stamp = inner.substr(at + marker.size());
  auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  auto dot = stamp.find('.');
  std::string_view ms = stamp.substr(0, dot);
  if (!digits(ms) || (dot != std::string_view::npos && !digits(stamp.substr(dot + 1)))) return std::nullopt;
  return TemporaryName{std::string(inner.substr(0, at)), std::stoll(std::string(ms))};
}

namespace {

bool is_set_aside(std::string_view name) {
  return parse_temporary_name(name, "rename") || parse_temporary_name(name, "replaced");
}

// Puts back the entries of one folder that an interrupted rename left under a hidden name.
std::size_t restore_interrupted_renames(int dir, const std::vector<base::storage::ListedName>& names) {
  std::size_t restored = 0;
  std::int64_t now = storage::now_ms();
  for (const auto& entry : names) {
    // A rename's second step, or an overwriting move's replaced entry put aside, cut short.
    auto parsed = parse_temporary_name(entry.name, "rename");
    if (!parsed) parsed = parse_temporary_name(entry.name, "replaced");
    // A rename of this moment still runs its second step.
    if (!parsed || now - parsed->ms < kInterruptedRenameAgeMs) continue;
    if (int error = rename_noreplace_at(dir, entry.name, dir, parsed->name); error != 0) {
      platform::log::warn(kNotesChangesLog, "Could not put {} back as {}: {}", entry.name, parsed->name,
                          base::storage::io_error_text(error));
      continue;
    }
    ++restored;
  }
  return restored;
}

}  // namespace

Tidied tidy_interrupted_changes(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> folders;
  shared::walk::walk_visible(root, [&](const shared::walk::WalkEntry& entry) {
    if (entry.is_folder()) folders.push_back(entry.path);
  });
  Tidied tidied;
  for (const auto& folder : folders) {
    // The root was resolved by its caller; every folder below is opened without following a link.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder == root ? 0 : O_NOFOLLOW);
    FileDescriptor dir(::open(folder.c_str(), flags));
    if (!dir.valid()) continue;
    std::vector<base::storage::ListedName> names;
    if (base::storage::list_folder(dir.get(), names) != 0) continue;
    tidied.restored += restore_interrupted_renames(dir.get(), names);
    // An entry set aside that could not go back ("….rename.<ms>.<n>.tmp") has the look of a write
    // temporary, but holds a note or a folder.
    std::erase_if(names, [](const base::storage::ListedName& entry) { return is_set_aside(entry.name); });
    tidied.removed += base::storage::remove_stale_temporaries_at(dir.get(), names);
  }
  return tidied;
}

Status rename_with_temp_name_at(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                const RenameAt& rename) {
  struct stat from_folder {};
  struct stat to_folder {};
  if (from == to && ::fstat(from_dir, &from_folder) == 0 && ::fstat(to_dir, &to_folder) == 0 &&
      same_inode(from_folder, to_folder)) {
    return {};
  }
  // Straight from the old name to the new one: a kill at any moment leaves the entry under one
  // of the two. Only a new spelling of the same entry (a change of letter case on a folder that
  // ignores case) needs the second step through a hidden name, which a vault's next opening
  // puts back should it be interrupted (`restore_interrupted_renames`).
  int direct = rename(from_dir, from, to_dir, to);
  if (direct == 0) return {};
  struct stat source {};
  struct stat target {};
  bool one_entry = direct == EEXIST && ::fstatat(from_dir, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
                   ::fstatat(to_dir, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(source, target);
  if (!one_entry) return fail(base::storage::io_error_text(direct));
  std::string temporary = free_temporary_name(from_dir, from, "rename");
  if (int error = rename(from_dir, from, from_dir, temporary); error != 0)
    return fail(base::storage::io_error_text(error));
  int error = rename(from_dir, temporary, to_dir, to);
  if (error == 0) return {};
  std::string rename_error = base::storage::io_error_text(error);
  if (int rollback = rename(from_dir, temporary, from_dir, from); rollback != 0) {
    return fail("rename failed: " + rename_error + "; rollback failed: " + base::storage::io_error_text(rollback));
  }
  return fail(std::move(rename_error));
}

namespace {

// Removes the entry `name` of the folder open on `dir` when it is no folder, without following
// a link. Folder: the entry is a folder (or could not be opened as one for another reason).
enum class Unlinked { Removed, Folder };

Result<Unlinked> unlink_unless_folder(int dir, const std::string& name) {
  struct stat status {};
  if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return fail(base::storage::io_error_text(errno));
  if (S_ISDIR(status.st_mode)) return Unlinked::Folder;
  if (::unlinkat(dir, name.c_str(), 0) != 0) return fail(base::storage::io_error_text(errno));
  return Unlinked::Removed;
}

// A folder being emptied: its name in its parent and the names still to remove.
struct Emptying {
  std::string name;
  std::vector<base::storage::ListedName> names;
  std::size_t next = 0;
};

}  // namespace

Status remove_tree_at(int dir, const std::string& name) {
  auto first = unlink_unless_folder(dir, name);
  if (!first) return std::move(first).take_error();
  if (*first == Unlinked::Removed) return {};
  // The tree is walked without recursion and through a folder chain: any depth is removed
  // without running out of stack or descriptors.
  std::optional<base::storage::FolderChain> chain;
  std::vector<Emptying> stack;
  auto enter = [&](int parent, const std::string& folder) -> Result<bool> {
    int error = 0;
    if (!chain) {
      FileDescriptor opened(::openat(parent, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      error = opened.valid() ? 0 : errno;
      if (error == 0) {
        chain.emplace(std::move(opened));
        error = chain->start_error();
      }
    } else {
      error = chain->enter(folder);
    }
    // Swapped for a link or a file since the status read: that is removed, without following it.
    if (error == ELOOP || error == ENOTDIR) {
      if (::unlinkat(parent, folder.c_str(), 0) != 0) return fail(base::storage::io_error_text(errno));
      return false;
    }
    if (error != 0) return fail(base::storage::folder_error_text(error));
    Emptying emptying{folder, {}, 0};
    int fd = chain->deepest(error);
    if (fd >= 0) error = base::storage::list_folder(fd, emptying.names);
    if (error != 0) return fail(base::storage::folder_error_text(error));
    stack.push_back(std::move(emptying));
    return true;
  };
  auto entered = enter(dir, name);
  if (!entered) return std::move(entered).take_error();
  if (!*entered) return {};
  while (!stack.empty()) {
    int error = 0;
    int fd = chain->deepest(error);
    if (fd < 0) return fail(base::storage::folder_error_text(error));
    Emptying& top = stack.back();
    if (top.next < top.names.size()) {
      std::string child = top.names[top.next++].name;
      auto unlinked = unlink_unless_folder(fd, child);
      if (!unlinked) return std::move(unlinked).take_error();
      if (*unlinked == Unlinked::Folder) {
        if (auto entered = enter(fd, child); !entered) return std::move(entered).take_error();
      }
      continue;
    }
    std::string emptied = std::move(top.name);
    stack.pop_back();
    int parent = dir;
    if (!stack.empty()) {
      chain->leave();
      parent = chain->deepest(error);
      if (parent < 0) return fail(base::storage::folder_error_text(error));
    }
    if (::unlinkat(parent, emptied.c_str(), AT_REMOVEDIR) != 0) return fail(base::storage::io_error_text(errno));
  }
  return {};
}

}  // namespace fennowick_lib::features::notes::service
