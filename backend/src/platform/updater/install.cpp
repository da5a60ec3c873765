/*
 * Replaces an installed executable with the one packed in a gzip'd tar. replace_from_archive reads
 * the archive to its end, unpacks the one matching entry into a StagingFile, gives that the
 * installed file's mode and renames it onto the target. Until the rename the target is untouched,
 * and an early return destroys the StagingFile, which deletes the partial copy. libarchive is
 * reached through a table of function pointers filled at run time.
 */
#include "platform/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "base/storage/atomic_write.hpp"
#include "base/storage/io_error.hpp"
#include "platform/loaded_library.hpp"

namespace fennowick_lib::platform::updater::install {

namespace {

// The functions of libarchive that read an update.
struct Archive {
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
  decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
  decltype(&::archive_read_open_filename) read_open_filename = nullptr;
  decltype(&::archive_read_next_header) read_next_header = nullptr;
  decltype(&::archive_read_data_skip) read_data_skip = nullptr;
  decltype(&::archive_read_data_block) read_data_block = nullptr;
  decltype(&::archive_error_string) error_string = nullptr;
  decltype(&::archive_filter_code) filter_code = nullptr;
  decltype(&::archive_entry_pathname) entry_pathname = nullptr;
  decltype(&::archive_entry_filetype) entry_filetype = nullptr;
  decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
  decltype(&::archive_entry_size) entry_size = nullptr;
};

// libarchive, opened on the first install.
const base::Result<Archive>& archive_library() {
  // Loaded once, also when threads arrive together; a failure is remembered and returned to later
  // installs too.
  static const base::Result<Archive> loaded = []() -> base::Result<Archive> {
    Archive a;
    auto status = load_library(FENNOWICK_LIBARCHIVE,
                               {
                                   library_symbol(a.read_new, "archive_read_new"),
                                   library_symbol(a.read_free, "archive_read_free"),
                                   library_symbol(a.read_support_filter_gzip, "archive_read_support_filter_gzip"),
                                   library_symbol(a.read_support_format_tar, "archive_read_support_format_tar"),
                                   library_symbol(a.read_open_filename, "archive_read_open_filename"),
                                   library_symbol(a.read_next_header, "archive_read_next_header"),
                                   library_symbol(a.read_data_skip, "archive_read_data_skip"),
                                   library_symbol(a.read_data_block, "archive_read_data_block"),
                                   library_symbol(a.error_string, "archive_error_string"),
                                   library_symbol(a.filter_code, "archive_filter_code"),
                                   library_symbol(a.entry_pathname, "archive_entry_pathname"),
                                   library_symbol(a.entry_filetype, "archive_entry_filetype"),
                                   library_symbol(a.entry_size_is_set, "archive_entry_size_is_set"),
                                   library_symbol(a.entry_size, "archive_entry_size"),
                               });
    if (!status) return std::move(status).take_error();
    return a;
  }();
  return loaded;
}

struct ArchiveDeleter {
  // Points into the static table of archive_library, so it is still valid when the reader is
  // freed.
  const Archive* a;
  void operator()(archive* reader) const { a->read_free(reader); }
};

// A bare file name such as "fennowick" has an empty parent path, which open would reject, so it
// becomes ".".
std::string folder_text(const std::filesystem::path& target) {
  auto folder = target.parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

base::Error install_failure(const std::string& why) { return base::fail("Could not install the update: " + why); }

// "./fennowick" and "fennowick" are the top level; "bin/fennowick" is not.
bool is_executable_entry(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  return name == kExecutableName;
}

}  // namespace

// The file comes from temporary_sibling because rename_onto depends on rename, which cannot cross
// filesystems. O_EXCL makes the call fail if the name already exists, so an existing file is not
// overwritten. Mode 0600 keeps the copy private to the user until the final mode is set.
base::Result<StagingFile> StagingFile::create(const std::filesystem::path& target) {
  std::filesystem::path path = base::storage::temporary_sibling(target);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return base::fail("Cannot install the update into " + folder_text(target) + ": " +
                      base::storage::io_error_text(errno));
  }
  return StagingFile(std::move(path), fd);
}

// The source gives up both duties: with fd_ at -1 and placed_ true, its destructor neither closes
// the descriptor nor deletes the file the new object now owns.
StagingFile::StagingFile(StagingFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), placed_(other.placed_) {
  other.fd_ = -1;
  other.placed_ = true;
}

// Deletes the temporary file unless rename_onto succeeded, which is how failed installs clean up
// after themselves.
StagingFile::~StagingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) ::unlink(path_.c_str());
}

base::Status StagingFile::finish() {
  if (fd_ < 0) return {};
  int fd = fd_;
  // Cleared before anything can fail, so the destructor does not close the same descriptor number
  // again.
  fd_ = -1;
  // The contents must reach the disk before the rename; otherwise a power loss could leave the
  // target's name on an incomplete file.
  if (::fsync(fd) != 0) {
    // Saved because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return install_failure(base::storage::io_error_text(error));
  }
  if (::close(fd) != 0) return install_failure(base::storage::io_error_text(errno));
  return {};
}

base::Status StagingFile::rename_onto(const std::filesystem::path& target) {
  if (auto finished = finish(); !finished) return finished;
  // rename swaps the name in one step, so the target is either the old file or the complete new
  // one. A process running the old file keeps its open copy.
  if (::rename(path_.c_str(), target.c_str()) != 0) return install_failure(base::storage::io_error_text(errno));
  // From here the temporary name no longer exists, so the destructor has nothing to delete.
  placed_ = true;
  // Syncing the folder makes the rename itself durable. Errors are ignored here because the new
  // file is already in place.
  int folder = ::open(folder_text(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

base::Status replace_from_archive(const std::filesystem::path& archive_path, const std::filesystem::path& target) {
  // Read first, so a missing target ends the install before the archive is opened; its mode is
  // applied to the new file at the end.
  struct stat installed;
  if (::stat(target.c_str(), &installed) != 0) {
    return install_failure(target.string() + ": " + base::storage::io_error_text(errno));
  }

  const auto& loaded = archive_library();
  if (!loaded) return install_failure(loaded.error());
  const Archive& a = *loaded;
  std::unique_ptr<archive, ArchiveDeleter> reader(a.read_new(), ArchiveDeleter{&a});
  if (!reader) return install_failure("libarchive did not start");
  a.read_support_filter_gzip(reader.get());
  a.read_support_format_tar(reader.get());
  // The archive is read in blocks of 65536 bytes.
  if (a.read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return install_failure(std::string("the update is not a gzip'd tar: ") + a.error_string(reader.get()));
  }

  // Lives outside the loop so that it survives until the rename and a second matching entry can be
  // noticed.
  std::optional<StagingFile> staged;
  std::uint64_t size = 0;
  // Continues to the end of the archive after the executable is found, so a duplicate or later
  // damage is discovered before the target changes.
  while (true) {
    archive_entry* entry = nullptr;
    int next = a.read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // ARCHIVE_WARN means the entry is still usable, so reading goes on.
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
      return install_failure(std::string("the update archive is damaged: ") + a.error_string(reader.get()));
    }
    // libarchive also opens an uncompressed tar when only gzip support is added, so the
    // compression is checked here.
    if (a.filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) return install_failure("the update is not gzip'd");
    const char* name = a.entry_pathname(entry);
    if (name == nullptr || !is_executable_entry(name)) {
      a.read_data_skip(reader.get());
      continue;
    }
    if (staged) return install_failure("the update archive holds more than one fennowick");
    if (a.entry_filetype(entry) != AE_IFREG) return install_failure("the update's fennowick is not a regular file");

    // The declared size covers a hole at the end of a sparse file, which no data block reports.
    if (a.entry_size_is_set(entry) && a.entry_size(entry) > 0) {
      size = static_cast<std::uint64_t>(a.entry_size(entry));
    }
    auto created = StagingFile::create(target);
    if (!created) return std::move(created).take_error();
    staged.emplace(std::move(created).value());
    while (true) {
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      int read = a.read_data_block(reader.get(), &block, &length, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
        return install_failure(std::string("the update archive is damaged: ") + a.error_string(reader.get()));
      }
      // Sparse entries leave holes between blocks.
      if (::lseek(staged->fd(), offset, SEEK_SET) < 0) return install_failure(base::storage::io_error_text(errno));
      if (auto written = base::storage::write_all(staged->fd(), {static_cast<const char*>(block), length}); !written) {
        return install_failure(written.error());
      }
      // Tracks the furthest end of data: a block of 4096 bytes at offset 8192 raises a size of
      // 4096 to 12288.
      size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(offset) + length);
    }
    // Writing stops at the last block, so this extends the file over a trailing hole. With data up
    // to 4096 and a declared size of 10000, the file grows to 10000 and the rest reads as zeros.
    if (::ftruncate(staged->fd(), static_cast<off_t>(size)) != 0) {
      return install_failure(base::storage::io_error_text(errno));
    }
  }
  if (!staged) return install_failure("the update archive holds no fennowick executable");
  // Catches an entry with neither data nor a declared size before it could replace the installed
  // file.
  if (size == 0) return install_failure("the update's fennowick is empty");

  // The mask drops the file type and keeps the permission bits, so 0100755 becomes 0755. This must
  // come before rename_onto, which closes the descriptor.
  if (::fchmod(staged->fd(), installed.st_mode & 07777) != 0)
    return install_failure(base::storage::io_error_text(errno));
  return staged->rename_onto(target);
}

}  // namespace fennowick_lib::platform::updater::install
