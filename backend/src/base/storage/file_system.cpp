/*
 * Answers questions about a path by its name, links followed, and refuses a NUL byte before any
 * system call, since "a\0b" would be looked up as "a".
 */
#include "base/storage/file_system.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/storage/io_error.hpp"

namespace fennowick_lib::base::storage {

std::string path_error_text(PathError error) {
  if (error.number == 0) return std::string(kNulInPath);
  return io_error_text(error.number);
}

Result<std::filesystem::path, PathError> resolve_path(const std::filesystem::path& path) {
  if (has_nul(path.native())) return PathError{};
  // Given no buffer, realpath allocates one with malloc, so free must release it; the returned
  // path copies the text first.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return PathError{errno};
  return std::filesystem::path(resolved.get());
}

bool is_folder(const std::filesystem::path& path) {
  struct stat status {};
  return !has_nul(path.native()) && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool path_exists(const std::filesystem::path& path) {
  struct stat status {};
  // A failed lookup, such as a folder that may not be searched, also counts as false.
  return !has_nul(path.native()) && ::stat(path.c_str(), &status) == 0;
}

}  // namespace fennowick_lib::base::storage
