#pragma once
// The shell's memory of each window's size, position, maximised and full-screen state, kept
// per label in one file of the application data folder.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace fennowick_lib::platform {

struct SavedWindowState {
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool fullscreen = false;
};

class WindowStateStore {
 public:
  // Reads the file; a missing or unreadable file starts empty (the state is a convenience, and
  // a damaged file must not keep the application from starting).
  explicit WindowStateStore(std::filesystem::path file);

  std::optional<SavedWindowState> get(const std::string& label) const;
  void put(const std::string& label, const SavedWindowState& state);
  base::Status save() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, SavedWindowState> states_;
};

}  // namespace fennowick_lib::platform
