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

#include "base/storage/folder_chain.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"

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
  if (on_error) on_error(WalkError{path, depth, base::storage::folder_error_text(error)});
}

// A folder being walked: its listing and the next of its names to report.
struct Pending {
  // As text: a deep path is costly to copy as a path of components.
  std::string folder;
  std::vector<base::storage::ListedName> names;
  std::size_t next = 0;
};

// Lists the deepest folder of `chain` onto `stack`; a listing that fails part way keeps the
// names it read and reports the failure.
void push_listing(base::storage::FolderChain& chain, std::vector<Pending>& stack, std::string folder, std::size_t depth,
                  const OnError& on_error) {
  Pending pending{std::move(folder), {}, 0};
  int error = 0;
  int fd = chain.deepest(error);
  if (fd >= 0) error = base::storage::list_folder(fd, pending.names);
  if (error != 0) report_error(on_error, pending.folder, depth, error);
  stack.push_back(std::move(pending));
}

// Walks everything below the start of `chain`, depth first, without recursion: a tree of any
// depth takes neither the stack nor more than the chain's descriptors. False once `on_entry`
// asked to stop.
bool walk_below(base::storage::FolderChain& chain, const std::filesystem::path& start, const WhileEntry& on_entry,
                const OnError& on_error) {
  std::vector<Pending> stack;
  push_listing(chain, stack, start.native(), 0, on_error);
  while (!stack.empty()) {
    Pending& top = stack.back();
    // The entries of the folder on top lie one level below it.
    std::size_t depth = stack.size();
    if (top.next == top.names.size()) {
      stack.pop_back();
      if (!stack.empty()) chain.leave();
      continue;
    }
    const base::storage::ListedName& item = top.names[top.next++];
    if (is_hidden_walk_name(item.name)) continue;
    std::string text = top.folder;
    if (text.empty() || text.back() != '/') text += '/';
    text += item.name;
    auto kind = kind_of_dirent(item.type);
    if (!kind) {
      int error = 0;
      int fd = chain.deepest(error);
      struct stat status {};
      if (fd >= 0 && ::fstatat(fd, item.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
      if (error != 0) {
        report_error(on_error, text, depth, error);
        continue;
      }
      kind = kind_of_mode(status.st_mode);
    }
    if (!on_entry(WalkEntry{std::filesystem::path(text), depth, *kind})) return false;
    if (*kind != EntryKind::Folder) continue;
    // No link is followed below the start, also when a folder is swapped for one meanwhile.
    if (int error = chain.enter(item.name); error != 0) {
      report_error(on_error, text, depth, error);
      continue;
    }
    push_listing(chain, stack, std::move(text), depth, on_error);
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

bool markdown_files(const WalkEntry& entry) {
  return entry.is_file() && is_note_file(entry.path) && base::text::is_valid_utf8(entry.path.native());
}

void walk_visible(const std::filesystem::path& folder, const OnEntry& on_entry, const OnError& on_error) {
  walk_visible_while(
      folder,
      [&on_entry](const WalkEntry& entry) {
        on_entry(entry);
        return true;
      },
      on_error);
}

namespace {

void walk_below_start(base::storage::FileDescriptor start, const std::filesystem::path& folder,
                      const WhileEntry& on_entry, const OnError& on_error) {
  base::storage::FolderChain chain(std::move(start));
  if (int error = chain.start_error(); error != 0) {
    report_error(on_error, folder, 0, error);
    return;
  }
  walk_below(chain, folder, on_entry, on_error);
}

}  // namespace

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
  base::storage::FileDescriptor start(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!start.valid()) {
    report_error(on_error, folder, 0, errno);
    return;
  }
  walk_below_start(std::move(start), folder, on_entry, on_error);
}

void walk_visible_from(base::storage::FileDescriptor start, const std::filesystem::path& folder,
                       const WhileEntry& on_entry, const OnError& on_error) {
  struct stat status {};
  if (::fstat(start.get(), &status) != 0) {
    report_error(on_error, folder, 0, errno);
    return;
  }
  EntryKind kind = kind_of_mode(status.st_mode);
  if (!on_entry(WalkEntry{folder, 0, kind})) return;
  if (kind != EntryKind::Folder) return;
  walk_below_start(std::move(start), folder, on_entry, on_error);
}

}  // namespace fennowick_lib::shared::walk
