#include "shared/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "shared/storage/io_error.hpp"

namespace fennowick_lib::shared::walk {

namespace {

using OnEntry = std::function<void(const WalkEntry&)>;
using WhileEntry = std::function<bool(const WalkEntry&)>;
using OnError = std::function<void(const WalkError&)>;

bool is_hidden_walk_name(std::string_view name) {
  return std::find(std::begin(kHiddenWalkNames), std::end(kHiddenWalkNames), name) != std::end(kHiddenWalkNames);
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

std::optional<EntryKind> kind_of_dirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::File;
    case DT_DIR:
      return EntryKind::Folder;
    case DT_LNK:
      return EntryKind::Symlink;
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return EntryKind::Other;
  }
}

// The hidden rule looks at the last component, or at the whole path when it ends in ".." or is
// the root.
bool is_hidden_start(const std::filesystem::path& folder) {
  std::string last;
  for (const auto& element : folder) {
    const std::string& text = element.native();
    if (text.empty() || text == ".") continue;
    last = text;
  }
  if (last.empty() || last == ".." || last == "/") return is_hidden_walk_name(folder.native());
  return is_hidden_walk_name(last);
}

void report_error(const OnError& on_error, const std::filesystem::path& path, std::size_t depth, int error) {
  if (on_error) on_error(WalkError{path, depth, storage::io_error_text(error)});
}

struct CloseListing {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Listed {
  std::string name;
  unsigned char type;
};

// Lists the folder open on `fd` (taken over), then reports each entry and descends into folders.
// False once `on_entry` asked to stop.
bool walk_folder(int fd, const std::filesystem::path& folder, std::size_t depth, const WhileEntry& on_entry,
                 const OnError& on_error) {
  std::unique_ptr<DIR, CloseListing> listing(::fdopendir(fd));
  if (!listing) {
    report_error(on_error, folder, depth - 1, errno);
    ::close(fd);
    return true;
  }
  DIR* dir = listing.get();
  std::vector<Listed> listed;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) report_error(on_error, folder, depth - 1, errno);
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    listed.push_back(Listed{std::string(name), entry->d_type});
  }
  for (const auto& item : listed) {
    if (is_hidden_walk_name(item.name)) continue;
    std::filesystem::path path = folder / item.name;
    auto kind = kind_of_dirent(item.type);
    if (!kind) {
      struct stat status {};
      if (::fstatat(::dirfd(dir), item.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        report_error(on_error, path, depth, errno);
        continue;
      }
      kind = kind_of_mode(status.st_mode);
    }
    if (!on_entry(WalkEntry{path, depth, *kind})) return false;
    if (*kind != EntryKind::Folder) continue;
    // No link is followed below the start, also when a folder is swapped for one meanwhile.
    int child = ::openat(::dirfd(dir), item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      report_error(on_error, path, depth, errno);
      continue;
    }
    if (!walk_folder(child, path, depth + 1, on_entry, on_error)) return false;
  }
  return true;
}

}  // namespace

bool is_note_file(const std::filesystem::path& path) {
  std::string name;
  for (const auto& element : path) {
    const std::string& text = element.native();
    if (text.empty() || text == ".") continue;
    name = text;
  }
  if (name == "..") return false;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return std::string_view(name).substr(dot + 1) == "md";
}

bool markdown_files(const WalkEntry& entry) { return entry.is_file() && is_note_file(entry.path); }

void walk_visible(const std::filesystem::path& folder, const OnEntry& on_entry, const OnError& on_error) {
  walk_visible_while(
      folder,
      [&on_entry](const WalkEntry& entry) {
        on_entry(entry);
        return true;
      },
      on_error);
}

void walk_visible_while(const std::filesystem::path& folder, const WhileEntry& on_entry, const OnError& on_error) {
  if (is_hidden_start(folder)) return;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    report_error(on_error, folder, 0, errno);
    return;
  }
  EntryKind kind = kind_of_mode(status.st_mode);
  if (!on_entry(WalkEntry{folder, 0, kind})) return;
  if (kind != EntryKind::Folder) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    report_error(on_error, folder, 0, errno);
    return;
  }
  walk_folder(fd, folder, 1, on_entry, on_error);
}

}  // namespace fennowick_lib::shared::walk
