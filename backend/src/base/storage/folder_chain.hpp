#pragma once
// Folder work that goes down a tree without running out of descriptors and without following a
// link that replaced a folder on the way.

#include <sys/types.h>

#include <cerrno>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/storage/file_descriptor.hpp"

namespace fennowick_lib::base::storage {

// One name of a folder listing and the type its entry gives (a `DT_*` value; DT_UNKNOWN when the
// file system does not say).
struct ListedName {
  std::string name;
  unsigned char type;
};

// The names in the folder open on `folder`, "." and ".." left out, in the order the file system
// lists them. Returns 0 or the system's error number; the descriptor stays open.
int list_folder(int folder, std::vector<ListedName>& names);

// The error `FolderChain` gives when a folder it reopens is no longer the one it first opened.
inline constexpr int kFolderReplaced = ESTALE;
// The system's text of an error number, and for `kFolderReplaced` one that says what happened.
std::string folder_error_text(int error);

// The folders from a start down to the one being worked on, one per level. The first
// `kOpenLevels` levels and the `kRecentLevels` deepest ones keep their folder open; any other
// level is opened again when it is needed once more: from the nearest open level, one name at a
// time without following links, each step checked against the device and inode first seen. So a
// tree of any depth needs a bounded number of descriptors, and a folder swapped for a link or
// another folder meanwhile is refused rather than entered.
class FolderChain {
 public:
  static constexpr std::size_t kOpenLevels = 32;
  static constexpr std::size_t kRecentLevels = 32;

  // Starts at the folder open on `start`, which the chain takes over. `start_error` is 0 or the
  // system's error number when its status cannot be read.
  explicit FolderChain(FileDescriptor start);
  int start_error() const { return start_error_; }

  // The number of levels below the start.
  std::size_t depth() const { return levels_.size() - 1; }

  // Makes the folder `name` of the deepest folder the deepest; never through a link. Returns 0
  // or the system's error number (ENOTDIR or ELOOP for a link or a file), the chain unchanged.
  int enter(std::string_view name);
  // Leaves the deepest folder for its parent; the start is never left.
  void leave();

  // The descriptor of the deepest folder, opened again when it was closed; valid until the next
  // call of `enter`, `leave` or `deepest`. Returns -1 with the error number in `error`.
  int deepest(int& error);

 private:
  struct Level {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    FileDescriptor folder{-1};
  };

  int reopen(std::size_t level);

  std::vector<Level> levels_;
  int start_error_ = 0;
};

}  // namespace fennowick_lib::base::storage
