#pragma once
// Changes to a vault's entries. Every change is made relative to an open descriptor of the
// folder that holds the entry, reached from the canonical root without following any link, so a
// folder swapped for a link between the checks and the change cannot send it out of the vault.
// The entry itself is never resolved: a link is renamed, moved or removed as the link it is.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"

namespace fennowick_lib::features::notes::service {

// The segments of an accepted vault-relative path, empty and "." segments left out.
std::vector<std::string> relative_segments(std::string_view text);

inline constexpr std::string_view kProtectedPath = "path lies inside .git or .fennowick";

// A ".git" segment anywhere or a leading ".fennowick" segment: the repository and the vault's own
// settings are never changed through note and folder commands.
bool is_protected_path(std::string_view relative_path);

// Refuses a protected path, as given or as resolved below the vault's canonical root.
base::Status refuse_protected(const std::filesystem::path& base, std::string_view relative_path,
                              const std::filesystem::path& absolute);

// An entry named for a change: the folder that holds it (canonical, inside the root) and its
// own name, unresolved.
struct ChangeEntry {
  std::filesystem::path base;
  std::filesystem::path folder;
  std::string name;

  std::filesystem::path absolute() const { return folder / name; }
  // The entry's vault-relative path as it lies on disk.
  std::string relative() const;
};

// The source or target of a change: the folder resolved inside the root, the leaf kept as
// named (a link there is renamed, moved or removed as the link it is).
base::Result<ChangeEntry> locate_entry(const std::filesystem::path& root, std::string_view relative_path);
// The same, then the protected-path rule on the path as given and as resolved.
base::Result<ChangeEntry> change_entry(const std::filesystem::path& root, std::string_view relative_path);

// Opens a folder of the vault (canonical, inside `base`) component by component from the root
// with no link followed (an O_PATH descriptor). With `Missing::Create` the folders that do not
// exist yet are made on the way (permission bits 0777 before the umask), each inside the one
// just opened.
enum class Missing { Fail, Create };
base::Result<base::storage::FileDescriptor> open_vault_folder(const std::filesystem::path& base,
                                                              const std::filesystem::path& folder,
                                                              Missing missing = Missing::Fail);

// The same folder opened for reading its entries.
base::Result<base::storage::FileDescriptor> open_vault_folder_for_reading(const std::filesystem::path& base,
                                                                          const std::filesystem::path& folder);

// The one way a command reaches an entry of the vault: `absolute` is a path the checks resolved
// inside `base` (links already followed, so none remains on it). Its folder is opened as above
// and the entry itself opened with `flags` and O_NOFOLLOW, so a folder or the entry swapped for
// a link after the checks fails the open instead of leading out of the vault.
struct OpenedEntry {
  base::storage::FileDescriptor folder;
  std::string name;
};
base::Result<OpenedEntry> locate_vault_entry(const std::filesystem::path& base, const std::filesystem::path& absolute,
                                             Missing missing = Missing::Fail);
// The same for an entry named for a change: how a rename, move or removal reaches its entry.
base::Result<OpenedEntry> open_entry(const ChangeEntry& entry, Missing missing = Missing::Fail);
base::Result<base::storage::FileDescriptor> open_vault_entry(const std::filesystem::path& base,
                                                             const std::filesystem::path& absolute, int flags);

// The folder and name of a vault path to be created or written: the path is safe and relative,
// has no link anywhere on its existing part (not even one that stays inside the vault) and lies
// in nothing protected. With `Missing::Create` its missing folders are made;
// `FolderFailure::Logged` logs the folder that could not be made or opened then.
enum class FolderFailure { Quiet, Logged };
base::Result<OpenedEntry> writable_entry(const std::filesystem::path& root, std::string_view relative_path,
                                         Missing missing, FolderFailure folder_failure = FolderFailure::Quiet);
// The path checks of `writable_entry` alone, with its refusals, for a path a command names but
// does not write (the note a pasted image is stored for): nothing is opened or made.
base::Status refuse_unwritable(const std::filesystem::path& root, std::string_view relative_path);

// A rename that replaces nothing: 0 or the error number.
using RenameAt = std::function<int(int from_dir, const std::string& from, int to_dir, const std::string& to)>;
// renameat2 with RENAME_NOREPLACE; where the file system answers EINVAL to the flag, a hard link
// and an unlink for files and a rename after an existence check for folders.
int rename_noreplace_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// Renames in one step, never replacing anything. Only where the new name is the same entry
// (a change of letter case on a folder that ignores case) the entry goes through a hidden
// temporary name in the source's folder, put back when the second step fails.
base::Status rename_with_temp_name_at(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                      const RenameAt& rename = rename_noreplace_at);

// Removes the entry and, for a folder, everything below it; a link is removed, never entered,
// also one swapped in during the removal. What was removed before a failure stays removed.
base::Status remove_tree_at(int dir, const std::string& name);

// A hidden free name in the folder for an entry set aside: ".{name}.{purpose}.{ms}[.{n}].tmp".
std::string free_temporary_name(int dir, std::string_view name, std::string_view purpose);
// The entry's own name and the time when `temporary` is such a name, else nothing.
struct TemporaryName {
  std::string name;
  std::int64_t ms = 0;
};
std::optional<TemporaryName> parse_temporary_name(std::string_view temporary, std::string_view purpose);

// What an interrupted run of the program may have left in the vault's folders, tidied when the
// vault opens: an entry left under a rename's hidden name, or set aside by an overwriting move
// (older than `kInterruptedRenameAgeMs`), is put back under its own name where that is free
// (else it stays as it is), and the temporaries of interrupted note
// writes are removed (`remove_stale_temporaries`). Only names of the program's own patterns are
// touched; ".git" and ".fennowick" are not looked into and links are not followed.
inline constexpr std::int64_t kInterruptedRenameAgeMs = 10'000;
struct Tidied {
  std::size_t restored = 0;
  std::size_t removed = 0;
};
Tidied tidy_interrupted_changes(const std::filesystem::path& root);

}  // namespace fennowick_lib::features::notes::service
