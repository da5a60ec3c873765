#pragma once
// On this desktop nothing (no dock, no global menu) keeps a process without windows within the
// user's reach, so the process ends once its last window has closed. Later launches that the
// running instance acknowledged just before still get their window: the instance stops taking
// launches first, waits until those it took are handled, and then ends only if none of them
// opened a window; otherwise it takes launches again and runs on.

#include <functional>

#include "platform/single_instance.hpp"

namespace fennowick_lib::platform {

class LastWindowExit {
 public:
  struct Hooks {
    // Runs work on the main thread later.
    std::function<void(std::function<void()>)> post_to_main;
    std::function<bool()> has_windows;
    std::function<void()> exit;
  };

  // `instance` may be null (no single instance): then the process ends at once.
  LastWindowExit(single_instance::Instance* instance, Hooks hooks);

  // On the main thread, once the last window has gone and its close flow has finished.
  void begin();
  bool pending() const { return pending_; }

 private:
  void settle();

  single_instance::Instance* instance_;
  Hooks hooks_;
  bool pending_ = false;
};

}  // namespace fennowick_lib::platform
