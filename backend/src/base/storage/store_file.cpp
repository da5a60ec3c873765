/*
 * Reads and replaces whole store files under a byte limit that the caller gives. The reader opens
 * the path once and makes each check on that descriptor, so the file it judges is the file it
 * reads, then copies it in chunks until end of file. The writer applies the same kind of limit
 * before handing the text to the atomic write.
 */
#include "base/storage/store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_descriptor.hpp"
#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"

namespace fennowick_lib::base::storage {

namespace {

Error too_large(const std::filesystem::path& path, std::uint64_t size, std::uint64_t limit) {
  return fail(fmt::format("{} is too large to read ({} bytes, at most {})", path.string(), size, limit));
}

}  // namespace

Result<std::optional<std::string>> read_store_file(const std::filesystem::path& path, std::uint64_t size_limit) {
  if (has_nul(path.native())) return fail(std::string(kNulInPath));
  // O_NONBLOCK makes opening a FIFO for reading return at once even without a writer, so the type
  // check below can refuse it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(io_error_text(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(io_error_text(errno));
  if (S_ISDIR(status.st_mode)) return fail(io_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail(path.string() + " is not a regular file");
  auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > size_limit) return too_large(path, size, size_limit);

  // The size from fstat only sets the reservation. Since the limit is tested after each chunk,
  // content never exceeds it by more than 65536 bytes.
  std::string content;
  content.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before it got data, so it is repeated.
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // The file may grow while it is read.
    if (content.size() > size_limit) return too_large(path, content.size(), size_limit);
  }
  return std::optional<std::string>(std::move(content));
}

Status write_store_file(const std::filesystem::path& path, std::string_view text, std::uint64_t size_limit) {
  if (text.size() > size_limit) {
    return fail(fmt::format("{} would be too large to read back ({} bytes, at most {})", path.string(), text.size(),
                            size_limit));
  }
  return write_file_atomic(path, text);
}

}  // namespace fennowick_lib::base::storage
