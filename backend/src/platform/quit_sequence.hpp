#pragma once
// Quitting closes the windows one at a time through their own close flows: the next window is
// asked only once the one asked before is gone, and a window that keeps itself open (its user
// cancelled, or its notes could not be saved) ends the quit with the other windows left open.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennowick_lib::platform {

class QuitSequence {
 public:
  // Starts a quit over these windows, in order; the first to ask. Nothing when a quit is already
  // running or there is no window.
  std::optional<std::string> start(std::vector<std::string> labels);
  bool running() const { return asked_.has_value(); }
  // A window is gone. When it was the one asked: the next one to ask (nothing once all are
  // asked, which ends the quit); another window gone is only taken off the list.
  std::optional<std::string> window_gone(std::string_view label);
  // The window says it stays open; true when that ended the quit.
  bool kept_open(std::string_view label);

 private:
  std::deque<std::string> waiting_;
  std::optional<std::string> asked_;
};

}  // namespace fennowick_lib::platform
