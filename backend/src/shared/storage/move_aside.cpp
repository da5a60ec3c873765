/*
 * Picks a free sibling name by counting a time stamp upwards, then renames the file onto it.
 */
#include "shared/storage/move_aside.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/storage/io_error.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::shared::storage {

base::Result<std::filesystem::path> move_aside(const std::filesystem::path& path) {
  std::int64_t stamp = now_ms();
  std::filesystem::path target;
  std::error_code error;
  do {
    target = path;
    target += ".invalid-" + std::to_string(stamp++);
  } while (std::filesystem::exists(std::filesystem::symlink_status(target, error)));
  if (::rename(path.c_str(), target.c_str()) != 0) {
    int failure = errno;
    if (failure == ENOENT) return target;
    return base::fail(base::storage::io_error_text(failure));
  }
  return target;
}

}  // namespace fennowick_lib::shared::storage
