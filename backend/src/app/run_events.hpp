#pragma once
// Run events of the event loop and later launches, turned into the opening of paths.

#include <optional>
#include <string>
#include <vector>

#include "platform/application.hpp"

namespace fennowick_lib::app {

struct RunEventState {
  bool ready = false;
  // Paths of open-document events that came before the loop was ready, in arrival order.
  std::vector<std::string> pending_paths;
};

// Routes each path to a window, in order; a path that cannot be opened is logged and skipped.
void open_paths(platform::AppHandle& app, const std::vector<std::string>& paths, const std::optional<std::string>& cwd,
                bool after_launch);

// The arguments after the program name that do not begin with "-".
std::vector<std::string> paths_from_argv(const std::vector<std::string>& args);

// The local path of a file URL ("file:///a%20b.md" -> "/a b.md"); nothing for a URL with a
// host other than "localhost", a path that is not absolute, or one that decodes to a NUL byte.
std::optional<std::string> file_url_to_path(const std::string& url);

void on_run_event(platform::AppHandle& app, platform::RunEvent& event, RunEventState& state);

void on_second_instance(platform::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace fennowick_lib::app
