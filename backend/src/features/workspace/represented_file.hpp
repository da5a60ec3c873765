#pragma once
// The file each document window shows, as its page reports it. The window's title stays with
// the page; this record is what the shell can reveal for the window.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace fennowick_lib::features::workspace::represented_file {

class RepresentedFiles {
 public:
  // The empty path removes the window's file.
  void set(std::string label, std::string path);
  std::optional<std::string> get(std::string_view label) const;
  void forget(std::string_view label);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> paths_;
};

// The command: null or no path removes the calling window's file; the error is the shell's text
// when the window is gone.
base::Status set_represented_file(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                  std::optional<std::string> path);

}  // namespace fennowick_lib::features::workspace::represented_file
