#pragma once
// Replacing a file in one step through a temporary sibling, so readers see the old content or
// the new, never a part.

#include <filesystem>
#include <optional>
#include <string_view>

#include "shared/result.hpp"

namespace fennowick_lib::shared::storage {

// The file name followed by ".", the process id, ".", a ticket from a process-wide counter
// (0 first) and ".tmp", in the file's folder.
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// Writes the bytes to a fresh temporary sibling (created exclusively, never through a symbolic
// link), flushes it to disk, renames it onto the target and flushes the folder, so a power loss
// leaves either the old file or the new one. On failure the temporary file is removed and the
// target is untouched. The new file gets the permission bits `mode` when given (the old file's,
// say), else those of a newly created file.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<unsigned> mode = std::nullopt);

}  // namespace fennowick_lib::shared::storage
