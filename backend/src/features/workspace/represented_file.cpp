/*
 * Remembers one file path per window label behind a mutex. The command checks that the window
 * exists and then stores its path, with a missing path folded into the empty one that `set` treats
 * as removal.
 */
#include "features/workspace/represented_file.hpp"

#include <fmt/format.h>

namespace fennowick_lib::features::workspace::represented_file {

void RepresentedFiles::set(std::string label, std::string path) {
  std::lock_guard lock(mutex_);
  if (path.empty()) {
    // Erasing a label that has no entry is harmless, so clearing twice is fine.
    paths_.erase(label);
  } else {
    paths_[std::move(label)] = std::move(path);
  }
}

std::optional<std::string> RepresentedFiles::get(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = paths_.find(label);
  if (found == paths_.end()) return std::nullopt;
  // Returned as a copy, so it stays valid after the lock is released and the entry changes.
  return found->second;
}

void RepresentedFiles::forget(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto found = paths_.find(label); found != paths_.end()) paths_.erase(found);
}

base::Status set_represented_file(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                  std::optional<std::string> path) {
  // Checked before storing, so a window found to be gone leaves no entry behind.
  if (!app.window_exists(window.label)) return base::fail(fmt::format("window `{}` not found", window.label));
  auto* files = app.state<RepresentedFiles>();
  if (files == nullptr) return base::fail("represented files unavailable");
  files->set(window.label, path.value_or(""));
  return {};
}

}  // namespace fennowick_lib::features::workspace::represented_file
