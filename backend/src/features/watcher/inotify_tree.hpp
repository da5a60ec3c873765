#pragma once
// The watches of one vault on one inotify instance: every folder below the canonical root, links
// never followed, the top-level ".git" and ".fennowick" left out. The map from watch to folder
// follows renames inside the tree and forgets folders moved out.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"

namespace fennowick_lib::features::watcher {

// The error text of a failed inotify call: the watch and instance limits say which setting to
// raise, every other error is the system's text.
std::string inotify_error_text(int error_number);

class InotifyTree {
 public:
  // A fresh, empty instance (non-blocking, closed on exec).
  static base::Result<InotifyTree> open(std::filesystem::path root);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& root() const { return root_; }
  int root_watch() const { return root_watch_; }

  // Watches the folder (vault-relative, "" for the root) and every folder below it. Files found
  // on the way are appended to `files` when given (vault-relative), so a new folder's content
  // that came before its watch is not missed. Fails only when a watch cannot be added for lack
  // of watches or memory; folders that vanish or cannot be read meanwhile are skipped.
  base::Status watch_tree(const std::string& folder, std::vector<std::string>* files = nullptr);
  // Removes the watches of the folder and every folder below it (moved out of the vault).
  void forget_tree(const std::string& folder);
  // A folder renamed inside the vault: its watches and those below it take the new path.
  void rename_tree(const std::string& from, const std::string& to);
  // The kernel dropped the watch (its folder is gone).
  void dropped(int watch);
  // Walks the whole vault again: watches every folder there now, forgets every other watch and
  // puts right the folder of every watch.
  base::Status resync();

  // The folder of a watch, vault-relative; null for an unknown watch.
  const std::string* folder_of(int watch) const;
  std::size_t watch_count() const { return folders_.size(); }

 private:
  InotifyTree(base::storage::FileDescriptor fd, std::filesystem::path root)
      : fd_(std::move(fd)), root_(std::move(root)) {}
  base::Status add_folder(int dir, const std::string& folder, std::vector<std::string>* files);
  // 0, or the error number of inotify_add_watch.
  int add_watch(const std::string& folder);

  base::storage::FileDescriptor fd_;
  std::filesystem::path root_;
  int root_watch_ = -1;
  std::unordered_map<int, std::string> folders_;
  // The watches met by the walk under way, while `resync` runs.
  std::unordered_set<int>* seen_ = nullptr;
};

}  // namespace fennowick_lib::features::watcher
