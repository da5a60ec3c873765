/*
 * Walks a folder tree through descriptors relative to the parent folder, sets an inotify watch on
 * each folder it reaches and keeps the map from watch number to vault-relative path. The recursive
 * step watches a folder first and lists it afterwards. Later renames, moves and dropped watches
 * edit that map without a new walk, while a resync repeats the walk and discards the watches it
 * did not meet. There is no locking, so one thread at a time may use a tree.
 */
#include "features/watcher/inotify_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <unordered_set>

#include "base/storage/io_error.hpp"

namespace fennowick_lib::features::watcher {

using base::fail;
using base::Result;
using base::Status;
using base::storage::FileDescriptor;

namespace {

// IN_MODIFY is left out, so a write is reported once, at close. IN_ONLYDIR and IN_DONT_FOLLOW make
// the call fail if the path has meanwhile become a file or a link, and IN_EXCL_UNLINK stops events
// for files already unlinked but still open.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

struct CloseListing {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Listed {
  std::string name;
  bool is_folder;
};

// The entries of the folder open on `dir`; the descriptor stays open.
std::vector<Listed> list_watched_folder(int dir) {
  std::vector<Listed> listed;
  // Opened anew instead of duplicated: closedir closes the descriptor it was given, and a
  // duplicate would share its read position with `dir`.
  int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return listed;
  std::unique_ptr<DIR, CloseListing> listing(::fdopendir(copy));
  if (!listing) {
    ::close(copy);
    return listed;
  }
  while (dirent* entry = ::readdir(listing.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_folder = S_ISDIR(status.st_mode);
    }
    listed.push_back(Listed{std::string(name), is_folder});
  }
  return listed;
}

bool is_within(const std::string& path, const std::string& folder) {
  if (folder.empty()) return true;
  // The slash check keeps siblings apart: for the folder "a/b", "a/b/c" is within but "a/bc" is
  // not.
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool is_skipped_top_level(const std::string& folder, std::string_view name) {
  return folder.empty() && (name == ".git" || name == ".fennowick");
}

}  // namespace

std::string inotify_error_text(int error_number) {
  switch (error_number) {
    case ENOSPC:
      return "inotify watch limit reached; raise fs.inotify.max_user_watches (os error " +
             std::to_string(error_number) + ")";
    case EMFILE:
      return "inotify instance limit reached; raise fs.inotify.max_user_instances (os error " +
             std::to_string(error_number) + ")";
    default:
      return base::storage::io_error_text(error_number);
  }
}

Result<InotifyTree> InotifyTree::open(std::filesystem::path root) {
  FileDescriptor fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return fail(inotify_error_text(errno));
  return InotifyTree(std::move(fd), std::move(root));
}

int InotifyTree::add_watch(const std::string& folder) {
  std::filesystem::path path = folder.empty() ? root_ : root_ / folder;
  int watch = ::inotify_add_watch(fd_.get(), path.c_str(), kWatchMask);
  if (watch < 0) return errno;
  // inotify gives back the same number for a folder already watched, so a repeated walk overwrites
  // its path here instead of adding a second entry.
  folders_[watch] = folder;
  if (folder.empty()) root_watch_ = watch;
  if (seen_ != nullptr) seen_->insert(watch);
  return 0;
}

Status InotifyTree::add_folder(int dir, const std::string& folder, std::vector<std::string>* files) {
  // The watch comes before the listing: an entry made in between is then listed, reported as an
  // event, or both, but not missed.
  if (int error = add_watch(folder); error != 0) {
    // Only running out of watches stops the walk; a folder gone or unreadable is left out.
    if (error == ENOSPC || error == ENOMEM || folder.empty()) return fail(inotify_error_text(error));
    return {};
  }
  for (const auto& entry : list_watched_folder(dir)) {
    if (is_skipped_top_level(folder, entry.name)) continue;
    std::string child = child_path(folder, entry.name);
    if (!entry.is_folder) {
      if (files != nullptr) files->push_back(child);
      continue;
    }
    FileDescriptor next(::openat(dir, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) continue;
    if (auto added = add_folder(next.get(), child, files); !added) return added;
  }
  return {};
}

Status InotifyTree::watch_tree(const std::string& folder, std::vector<std::string>* files) {
  std::filesystem::path path = folder.empty() ? root_ : root_ / folder;
  FileDescriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    if (folder.empty()) return fail(base::storage::io_error_text(errno));
    return {};
  }
  return add_folder(dir.get(), folder, files);
}

void InotifyTree::forget_tree(const std::string& folder) {
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (is_within(it->second, folder)) {
      ::inotify_rm_watch(fd_.get(), it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void InotifyTree::rename_tree(const std::string& from, const std::string& to) {
  for (auto& [watch, folder] : folders_) {
    // From "a" to "b/c", the folder "a/x" becomes "b/c" + "/x". The watches themselves stay valid,
    // since they belong to the folder and not to its path.
    if (is_within(folder, from)) folder = to + folder.substr(from.size());
  }
}

void InotifyTree::dropped(int watch) {
  // Finds nothing after `forget_tree`, whose removals also make the kernel report the watch as
  // ignored.
  folders_.erase(watch);
  if (watch == root_watch_) root_watch_ = -1;
}

Status InotifyTree::resync() {
  std::unordered_set<int> seen;
  // `add_watch` records each watch it sets through this pointer, which is cleared before `seen`
  // goes out of scope.
  seen_ = &seen;
  auto walked = watch_tree("");
  seen_ = nullptr;
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (seen.count(it->first) == 0) {
      ::inotify_rm_watch(fd_.get(), it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
  return walked;
}

const std::string* InotifyTree::folder_of(int watch) const {
  auto found = folders_.find(watch);
  return found == folders_.end() ? nullptr : &found->second;
}

}  // namespace fennowick_lib::features::watcher
