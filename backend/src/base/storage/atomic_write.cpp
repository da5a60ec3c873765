#include "base/storage/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "base/storage/folder_chain.hpp"

#include "base/storage/file_descriptor.hpp"
#include "base/storage/io_error.hpp"

namespace fennowick_lib::base::storage {

namespace {

std::atomic<std::uint64_t> TEMPORARY_WRITE_TICKET{0};

// A crash can leave a temporary file behind whose name a later process (same pid, same
// ticket) would take again; the next tickets are tried before the write gives up.
constexpr int kTemporaryNameAttempts = 16;

// The longest file name the common Linux file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// Flushes the folder's entries; an O_PATH descriptor cannot be flushed, so the folder is opened
// again through it.
void sync_folder_at(int dir) {
  FileDescriptor directory(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
}

// Created exclusively and never through a link, so a planted name cannot redirect the write.
// The writer holds a lock on it until the temporary has its final name (the descriptor stays
// open until then), so whoever tidies the folder, on this machine or on another that shares it,
// can tell a write still under way from one that was cut short: the kernel, or the file server,
// drops the lock when the writer dies. A file system without locks is covered by the age rule.
int create_temporary_at(int dir, std::string_view name, std::string& temporary, mode_t mode) {
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = temporary_sibling_name(name);
    fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd >= 0) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
  }
  return fd;
}

// A folder for the path forms of the writes below.
Result<FileDescriptor> open_folder(const std::filesystem::path& folder) {
  FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return fail(io_error_text(errno));
  return directory;
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::string temporary_sibling_name(std::string_view file_name) {
  std::uint64_t ticket = TEMPORARY_WRITE_TICKET.fetch_add(1);
  std::string name(file_name);
  std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(ticket) + ".tmp";
  // A file name near the limit would give a temporary name too long to create: its head is cut,
  // never inside a character.
  if (name.size() + suffix.size() > kMaxNameBytes) {
    std::size_t keep = kMaxNameBytes - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return name + suffix;
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  std::string name = temporary_sibling_name(path.has_filename() ? path.filename().string() : std::string());
  std::filesystem::path sibling = path;
  if (path.has_filename()) {
    sibling.replace_filename(name);
  } else {
    sibling /= name;
  }
  return sibling;
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, std::optional<unsigned> mode) {
  auto folder = open_folder(path.parent_path());
  if (!folder) return std::move(folder).take_error();
  return write_file_atomic_at(folder->get(), path.filename().string(), bytes, mode);
}

Status write_file_atomic_at(int dir, const std::string& name, std::string_view bytes, std::optional<unsigned> mode) {
  std::string temporary;
  // Created with no more than the bits asked for, before the content goes in.
  FileDescriptor file(create_temporary_at(dir, name, temporary, mode ? static_cast<mode_t>(*mode & 0777) : 0666));
  if (file.get() < 0) return fail(io_error_text(errno));
  auto remove_temporary = [&] { ::unlinkat(dir, temporary.c_str(), 0); };
  if (mode && ::fchmod(file.get(), static_cast<mode_t>(*mode & 07777)) != 0) {
    int error = errno;
    remove_temporary();
    return fail(io_error_text(error));
  }
  if (auto written = write_all(file.get(), bytes); !written) {
    remove_temporary();
    return written;
  }
  if (::fsync(file.get()) != 0) {
    int error = errno;
    remove_temporary();
    return fail(io_error_text(error));
  }
  if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    int error = errno;
    remove_temporary();
    return fail(io_error_text(error));
  }
  // Closed only now: its lock marks the temporary as in use until it is renamed.
  file.close();
  sync_folder_at(dir);
  return {};
}

namespace {

// 0 when `to` was free and now names the file; else the errno: EEXIST when the name is taken.
int take_name_at(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // No refusing rename here: a hard link is created only where the name is free.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

}  // namespace

Result<std::string> write_file_under_free_name(const std::filesystem::path& folder, std::string_view bytes,
                                               const std::function<std::string(int attempt)>& name_for) {
  auto directory = open_folder(folder);
  if (!directory) return std::move(directory).take_error();
  return write_file_under_free_name_at(directory->get(), bytes, name_for);
}

Result<std::string> write_file_under_free_name_at(int dir, std::string_view bytes,
                                                  const std::function<std::string(int attempt)>& name_for) {
  std::string first = name_for(0);
  std::string temporary;
  FileDescriptor file(create_temporary_at(dir, first, temporary, 0666));
  if (file.get() < 0) return fail(io_error_text(errno));
  auto remove_temporary = [&] { ::unlinkat(dir, temporary.c_str(), 0); };
  if (auto written = write_all(file.get(), bytes); !written) {
    remove_temporary();
    return std::move(written).take_error();
  }
  if (::fsync(file.get()) != 0) {
    int error = errno;
    remove_temporary();
    return fail(io_error_text(error));
  }
  for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
    std::string name = attempt == 0 ? first : name_for(attempt);
    int error = take_name_at(dir, temporary, name);
    if (error == 0) {
      file.close();
      sync_folder_at(dir);
      return name;
    }
    if (error != EEXIST) {
      remove_temporary();
      return fail(io_error_text(error));
    }
  }
  remove_temporary();
  return fail("no free file name for " + first);
}

namespace {

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string process_name(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// True when the process `pid` of this machine runs and may be writing a temporary: this process,
// or a running one of the same program. A pid taken again by another program after a kill
// writes none of ours; where the program cannot be told, the process counts as a writer.
bool writer_running(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;
  if (pid <= 0) return true;  // no process of its own: never taken for a dead one
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  static const std::string own = process_name("self");
  std::string name = process_name(std::to_string(pid));
  return own.empty() || name.empty() || name == own;
}

// Folders shared with other machines: a writer there has a pid that means nothing here, its
// lock may not reach this machine (a mount without locking) and its clock may differ from
// ours, so a temporary there goes only when it is also old.
bool shared_over_network(int dir) {
  struct statfs status {};
  if (::fstatfs(dir, &status) != 0) return true;
  constexpr std::array<unsigned long, 12> kNetworked = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE (sshfs and the like)
      0x01021997,  // 9P
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x00C36400,  // Ceph
      0x73757245,  // Coda
      0x0BD00BD0,  // Lustre
      0x564C,      // NCP
  };
  auto type = static_cast<unsigned long>(status.f_type) & 0xFFFFFFFFUL;
  for (auto networked : kNetworked) {
    if (type == networked) return true;
  }
  return false;
}

// Whether a writer still holds the temporary open on `fd` (see `create_temporary_at`).
enum class Holder { None, Writer, Unknown };
Holder temporary_holder(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return Holder::Unknown;
  return lock.l_type == F_UNLCK ? Holder::None : Holder::Writer;
}

}  // namespace

std::optional<long> temporary_sibling_pid(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (!name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  auto ticket_dot = name.rfind('.');
  if (ticket_dot == std::string_view::npos || !all_digits(name.substr(ticket_dot + 1))) return std::nullopt;
  name = name.substr(0, ticket_dot);
  auto pid_dot = name.rfind('.');
  if (pid_dot == std::string_view::npos || pid_dot == 0 || !all_digits(name.substr(pid_dot + 1))) return std::nullopt;
  return std::stol(std::string(name.substr(pid_dot + 1)));
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder) {
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.valid()) return 0;
  std::vector<ListedName> names;
  list_folder(directory.get(), names);
  return remove_stale_temporaries_at(directory.get(), names);
}

std::size_t remove_stale_temporaries_at(int dir, const std::vector<ListedName>& names) {
  auto now = std::chrono::system_clock::now();
  std::optional<bool> networked;
  std::size_t removed = 0;
  for (const auto& entry : names) {
    auto pid = temporary_sibling_pid(entry.name);
    if (!pid || writer_running(*pid)) continue;
    FileDescriptor file(::openat(dir, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    Holder holder = temporary_holder(file.get());
    if (holder == Holder::Writer) continue;
    if (!networked) networked = shared_over_network(dir);
    if (*networked || holder == Holder::Unknown) {
      auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
      if (now - changed < kStaleTemporaryAge) continue;
    }
    // The very file judged above, not one that took its name meanwhile.
    struct stat named {};
    if (::fstatat(dir, entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != status.st_ino ||
        named.st_dev != status.st_dev) {
      continue;
    }
    if (::unlinkat(dir, entry.name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace fennowick_lib::base::storage
