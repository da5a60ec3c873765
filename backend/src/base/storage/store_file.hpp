#pragma once
// The one reader of the program's own store files: the vault registry, both settings files, the
// window-state file, the recent-files list and the vault session file. A store file is the
// program's to write, but anyone can put something else in its place: a FIFO, which would block
// an ordinary open for good, or a link to a device such as /dev/zero, which would fill memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace fennowick_lib::base::storage {

// Size limits per store. A session file carries unsaved drafts, so it may be large; the others
// hold lists and settings.
inline constexpr std::uint64_t kStoreSizeLimit = 4u << 20;
inline constexpr std::uint64_t kSessionStoreSizeLimit = 64u << 20;

// The whole content of the store file at `path`, or nothing when it (or a folder on its way)
// does not exist. The open never waits. Only a regular file is read (a link to one is followed);
// anything else is refused with "<path> is not a regular file", a folder with the system's
// "Is a directory" text, and a file above `size_limit` bytes with "<path> is too large to read
// (<size> bytes, at most <limit>)". A refused file is left exactly as it is. Other failures give
// the I/O error text "{description} (os error {number})".
Result<std::optional<std::string>> read_store_file(const std::filesystem::path& path, std::uint64_t size_limit);

// Replaces the store file atomically with `text`, unless the text is larger than `size_limit`:
// a file its reader would refuse is never written ("<path> would be too large to read back
// (<size> bytes, at most <limit>)") and the file stays as it was.
Status write_store_file(const std::filesystem::path& path, std::string_view text, std::uint64_t size_limit);

}  // namespace fennowick_lib::base::storage
