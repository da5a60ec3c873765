/*
 * Lists folders and walks down a tree through descriptors, each folder opened relative to its
 * parent. Entering records a folder's device and inode; its descriptor may later be closed, and
 * deepest() brings it back through reopen(), which compares those recorded values.
 */
#include "base/storage/folder_chain.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "base/storage/io_error.hpp"

namespace fennowick_lib::base::storage {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct CloseListing {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string folder_error_text(int error) {
  if (error == kFolderReplaced) return "folder was replaced while it was being read";
  return io_error_text(error);
}

int list_folder(int folder, std::vector<ListedName>& names) {
  // A listing of its own: reading moves the position of the descriptor it reads from.
  int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return errno;
  std::unique_ptr<DIR, CloseListing> listing(::fdopendir(copy));
  if (!listing) {
    // The copy belongs to the listing only once fdopendir succeeds, so it is closed by hand here;
    // errno is saved first because close may change it.
    int error = errno;
    ::close(copy);
    return error;
  }
  while (true) {
    // readdir returns null both at the end and on failure; only a cleared errno tells them apart.
    // Names read before a failure stay in the vector.
    errno = 0;
    dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) return errno;
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.push_back(ListedName{std::string(name), entry->d_type});
  }
}

FolderChain::FolderChain(FileDescriptor start) {
  Level level;
  struct stat status {};
  if (!start.valid()) {
    start_error_ = EBADF;
  } else if (::fstat(start.get(), &status) != 0) {
    start_error_ = errno;
  } else {
    level.device = status.st_dev;
    level.inode = status.st_ino;
  }
  // Stored even when the start failed, so there is always a level 0 and depth() cannot wrap below
  // zero.
  level.folder = std::move(start);
  levels_.push_back(std::move(level));
}

int FolderChain::enter(std::string_view name) {
  int error = 0;
  int parent = deepest(error);
  if (parent < 0) return error;
  std::string text(name);
  FileDescriptor child(::openat(parent, text.c_str(), kFolderFlags));
  if (!child.valid()) return errno;
  struct stat status {};
  if (::fstat(child.get(), &status) != 0) return errno;
  levels_.push_back(Level{std::move(text), status.st_dev, status.st_ino, std::move(child)});
  // A level that is neither among the first nor among the recent ones is opened again when needed.
  std::size_t last = levels_.size() - 1;
  // With both limits 32, entering level 64 closes level 32, leaving 0 to 31 and 33 to 64 open.
  if (last >= kOpenLevels + kRecentLevels) levels_[last - kRecentLevels].folder.close();
  return 0;
}

void FolderChain::leave() {
  if (levels_.size() > 1) levels_.pop_back();
}

int FolderChain::deepest(int& error) {
  std::size_t last = levels_.size() - 1;
  if (!levels_[last].folder.valid()) {
    error = reopen(last);
    if (error != 0) return -1;
  }
  return levels_[last].folder.get();
}

// Going back from level 100 to 68 finds 31 as the nearest open level and walks 32 to 68; 37 to 68
// stay open, while 32 to 36 are only passed through.
int FolderChain::reopen(std::size_t level) {
  std::size_t open = level;
  while (!levels_[open].folder.valid()) {
    if (open == 0) return EBADF;
    --open;
  }
  int from = levels_[open].folder.get();
  FileDescriptor step(-1);
  for (std::size_t i = open + 1; i <= level; ++i) {
    FileDescriptor next(::openat(from, levels_[i].name.c_str(), kFolderFlags));
    if (!next.valid()) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kFolderReplaced : errno;
    struct stat status {};
    if (::fstat(next.get(), &status) != 0) return errno;
    if (status.st_dev != levels_[i].device || status.st_ino != levels_[i].inode) return kFolderReplaced;
    from = next.get();
    // The recent levels stay open, so that going back up does not open them once more each.
    if (level - i < kRecentLevels) {
      levels_[i].folder = std::move(next);
    } else {
      // Keeps the descriptor behind `from` alive for the next openat; the previous step closes
      // here, no longer needed.
      step = std::move(next);
    }
  }
  return 0;
}

}  // namespace fennowick_lib::base::storage
