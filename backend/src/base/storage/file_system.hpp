#pragma once
// File-system primitives, one per job. Each returns the system's own outcome; the caller
// builds its error text.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace fennowick_lib::base::storage {

// The refusal of a path that holds a NUL byte, which no system call can name.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Why a system call on a path failed: its errno, or 0 for a path holding a NUL byte (the call
// would have named a shorter path).
struct PathError {
  int number = 0;
};

// `kNulInPath` or the system's text of the errno.
std::string path_error_text(PathError error);

// The canonical absolute path: every link followed, "." and ".." resolved; the path must exist.
Result<std::filesystem::path, PathError> resolve_path(const std::filesystem::path& path);

// True when the path names a folder, links followed.
bool is_folder(const std::filesystem::path& path);

// True when the path names something, links followed (a dangling link names nothing).
bool path_exists(const std::filesystem::path& path);

}  // namespace fennowick_lib::base::storage
