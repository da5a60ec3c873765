#pragma once
// Installs a logger for one test that keeps every record as "LEVEL target message" in a list.
// The logger is process-wide, so a test should look only at the targets it cares about: timers
// of earlier tests may still write into it.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_service.hpp"

namespace fennowick_lib::test_support {

class LogCapture {
 public:
  explicit LogCapture(platform::log::Level max_level = platform::log::Level::Debug) {
    namespace logging = platform::log;
    logging::Config config;
    config.max_level = max_level;
    config.to_stdout = false;
    config.format = [](const logging::Record& record) {
      return std::string(logging::level_name(record.level)) + " " + std::string(record.target) + " " +
             std::string(record.message);
    };
    logging::install(std::move(config));
    // Shared with the sink, which a thread of an earlier test may still be calling.
    logging::set_webview_sink([store = store_](const std::string& line, int) {
      std::lock_guard lock(store->mutex);
      store->lines.push_back(line);
    });
  }
  ~LogCapture() { platform::log::set_webview_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(store_->mutex);
    return store_->lines;
  }

  // The lines of one target, without the level's and target's prefix: "WARN message".
  std::vector<std::string> lines_of(std::string_view target) const {
    std::vector<std::string> found;
    for (const auto& line : lines()) {
      auto space = line.find(' ');
      if (space == std::string::npos) continue;
      auto rest = std::string_view(line).substr(space + 1);
      if (rest.starts_with(target) && rest.size() > target.size() && rest[target.size()] == ' ') {
        found.push_back(line.substr(0, space) + " " + std::string(rest.substr(target.size() + 1)));
      }
    }
    return found;
  }

 private:
  struct Store {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

}  // namespace fennowick_lib::test_support
