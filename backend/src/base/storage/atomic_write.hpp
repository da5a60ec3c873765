#pragma once
// Replacing a file in one step through a temporary sibling, so readers see the old content or
// the new, never a part.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/storage/folder_chain.hpp"

namespace fennowick_lib::base::storage {

// The file name followed by ".", the process id, ".", a ticket from a process-wide counter
// (0 first) and ".tmp", in the file's folder; the file name is cut at its end (never inside a
// UTF-8 character) where the whole would pass 255 bytes.
std::filesystem::path temporary_sibling(const std::filesystem::path& path);
// The same name for a file named `file_name`.
std::string temporary_sibling_name(std::string_view file_name);

// Writes every byte to the descriptor, going on after interrupted and short writes.
Status write_all(int fd, std::string_view bytes);

// Writes the bytes to a fresh temporary sibling (created exclusively, never through a symbolic
// link), flushes it to disk, renames it onto the target and flushes the folder, so a power loss
// leaves either the old file or the new one. On failure the temporary file is removed and the
// target is untouched. The new file gets the permission bits `mode` when given (the old file's,
// say), else those of a newly created file.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<unsigned> mode = std::nullopt);
// The same for the entry `name` of the folder open on `dir` (an O_PATH descriptor will do): the
// temporary is made beside it through the same descriptor, so the write stays in that folder
// whatever happens to the path that led there.
Status write_file_atomic_at(int dir, const std::string& name, std::string_view bytes,
                            std::optional<unsigned> mode = std::nullopt);

// Writes the bytes to a fresh temporary sibling in `folder`, flushes it, then gives it the first
// of the names `name_for(0)`, `name_for(1)`, ... (up to `kFreeNameAttempts`) that no entry of the
// folder holds, never replacing one: the name is taken in one step (a rename that refuses an
// existing target, or a hard link where the file system lacks that rename), so two writers
// can never take the same name. Returns the name taken; on failure nothing is left behind.
inline constexpr int kFreeNameAttempts = 1000;
Result<std::string> write_file_under_free_name(const std::filesystem::path& folder, std::string_view bytes,
                                               const std::function<std::string(int attempt)>& name_for);
Result<std::string> write_file_under_free_name_at(int dir, std::string_view bytes,
                                                  const std::function<std::string(int attempt)>& name_for);

// A temporary sibling whose write was interrupted (a crash, a kill) stays behind. These are
// removed from `folder` (never below it): regular files of exactly the name pattern above whose
// writer is gone: the process its name gives is not a running process of this program, and no
// writer holds its lock (which also covers writers whose pids mean nothing here). In a folder
// shared over a network, and where the file system keeps no locks, the temporary must also have
// been left unchanged for `kStaleTemporaryAge`.
// Returns the number removed; a folder that cannot be read, or a link, removes nothing.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);
// The same among `names`, the entries listed of the folder open on `dir`.
std::size_t remove_stale_temporaries_at(int dir, const std::vector<ListedName>& names);

// True when `name` is one `temporary_sibling` makes, with the process id it names.
std::optional<long> temporary_sibling_pid(std::string_view name);

}  // namespace fennowick_lib::base::storage
