#pragma once
// A private X server for a headless run on a machine without a display: Xvfb on a display
// number it picks itself, reachable only through a local socket and a cookie of this run's own.
// It gets SIGTERM when the process ends, however it ends.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace fennowick_lib::app {

class PrivateDisplay {
 public:
  // Starts Xvfb and points DISPLAY and XAUTHORITY at it. The error says what went wrong
  // ("Xvfb was not found ...").
  static base::Result<PrivateDisplay> start();

  PrivateDisplay(PrivateDisplay&& other) noexcept;
  PrivateDisplay& operator=(PrivateDisplay&&) = delete;
  ~PrivateDisplay();

  // Ends the server and removes its cookie file; safe to call more than once.
  void stop();
  // Removes the cookie file and leaves the server to end with the process (its SIGTERM comes
  // when the process ends), so that a display connection still open never sees it go first:
  // GTK ends the process with status 1 when its display goes away.
  void leave_to_exit();

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  PrivateDisplay(pid_t pid, std::string display, std::filesystem::path folder)
      : pid_(pid), display_(std::move(display)), folder_(std::move(folder)) {}

  void remove_cookie();

  pid_t pid_ = -1;
  std::string display_;
  std::filesystem::path folder_;
};

// Whether the process has a display to open: DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool has_display();

}  // namespace fennowick_lib::app
