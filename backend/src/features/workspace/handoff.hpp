#pragma once
// Work handed to an open window: texts queued per label until the window's page takes them.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fennowick_lib::features::workspace::handoff {

class LabelQueue {
 public:
  void push(std::string_view label, std::string text);
  // The label's whole queue in the order of pushing, removed; empty when there is none.
  std::vector<std::string> take(std::string_view label);
  // Discards the label's queue.
  void release_window(std::string_view label);

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>, std::less<>> queues_;
};

// State objects are looked up by type, so each queue is a type of its own.

// Absolute file paths handed to a window.
class PendingFiles : public LabelQueue {};

// Moved tabs, each the JSON text {entry, is_active}, passed through untouched.
class TabHandoffs : public LabelQueue {};

}  // namespace fennowick_lib::features::workspace::handoff
