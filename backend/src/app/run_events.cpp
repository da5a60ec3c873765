/*
 * Turns launch arguments, open-document URLs and later launches into paths and routes each one to
 * a window. Paths from Opened events that arrive before Ready wait in RunEventState; Ready opens
 * the process's own arguments first and the waiting paths after them, and later Opened events are
 * routed at once. A route, reopen or focus that fails is logged as a warning and the event loop
 * goes on.
 */
#include "app/run_events.hpp"

#include "base/storage/file_system.hpp"
#include "base/text/percent.hpp"
#include "base/text/utf8.hpp"
#include "features/workspace/window.hpp"
#include "platform/log.hpp"
#include "platform/process_info.hpp"

namespace fennowick_lib::app {

namespace {

constexpr std::string_view kRunEventsLog = "fennowick_lib::app";
namespace window = features::workspace::window;

// Joins the lambdas' call operators into one overload set, so std::visit picks the handler by
// event type. An event type that no handler accepts fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// after_launch is false only for the paths opened by Ready. cwd is the folder the paths were given
// in, and is absent when it is unknown or when the paths came from URLs.
void open_paths(platform::AppHandle& app, const std::vector<std::string>& paths, const std::optional<std::string>& cwd,
                bool after_launch) {
  for (const auto& path : paths) {
    if (auto routed = window::route_to_window(app, path, cwd, after_launch); !routed) {
      platform::log::warn(kRunEventsLog, "Could not open {}: {}", path, routed.error());
    }
  }
}

std::vector<std::string> paths_from_argv(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  // Starts at 1 to skip the program name, so callers pass the full list. From {"fennowick", "-x",
  // "a.md"} only "a.md" remains; a lone "-" is skipped too, while an empty argument is kept.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!args[i].empty() && args[i].front() == '-') continue;
    paths.push_back(args[i]);
  }
  return paths;
}

std::optional<std::string> file_url_to_path(const std::string& url) {
  std::string_view rest = url;
  // The query and fragment are cut before decoding, so a file name with an encoded "%3F" or "%23"
  // keeps its character.
  if (auto end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  rest = rest.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  std::size_t start = 1;
  // Each segment is decoded on its own and joined with "/". The "<=" allows one last empty
  // segment, which keeps a trailing slash: "/a/" gives "/a" and then "/", and a bare "/" stays
  // "/".
  while (start <= rest.size()) {
    auto end = rest.find('/', start);
    auto segment = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    path += "/";
    path += base::text::percent_decode(segment);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Tested after decoding, because "%00" becomes a NUL only then, and a C file call would cut the
  // path short at it.
  if (base::storage::has_nul(path)) return std::nullopt;
  return path;
}

void on_run_event(platform::AppHandle& app, platform::RunEvent& event, RunEventState& state) {
  std::visit(Overloaded{
                 [&](platform::run_event::ExitRequested& request) {
                   // No dock or menu bar keeps a process without windows within reach here: it
                   // ends with its last window, unless a later launch opens one meanwhile.
                   if (!request.code) platform::log::info(kRunEventsLog, "Last window closed; the app exits");
                 },
                 [&](platform::run_event::Ready&) {
                   window::reveal_after_timeout(app, "main");
                   std::vector<std::string> paths;
                   // process_arguments gives the full list with the program name, as
                   // paths_from_argv expects. The arguments may hold bytes that are not UTF-8,
                   // hence the lossy conversion.
                   for (const auto& path : paths_from_argv(platform::process_arguments())) {
                     paths.push_back(base::text::to_utf8_lossy(path));
                   }
                   // Set before the waiting paths are taken, so that later Opened events are
                   // routed directly and do not land in a list that is not read again.
                   state.ready = true;
                   paths.insert(paths.end(), state.pending_paths.begin(), state.pending_paths.end());
                   state.pending_paths.clear();
                   std::string cwd = platform::current_directory();
                   std::optional<std::string> working_folder;
                   if (!cwd.empty()) working_folder = base::text::to_utf8_lossy(cwd);
                   open_paths(app, paths, working_folder, false);
                 },
                 [&](platform::run_event::Opened& opened) {
                   std::vector<std::string> paths;
                   for (const auto& url : opened.urls) {
                     // A URL that gives no local path is dropped without a log line; the others
                     // keep their order.
                     if (auto path = file_url_to_path(url)) paths.push_back(base::text::to_utf8_lossy(*path));
                   }
                   if (!state.ready) {
                     state.pending_paths.insert(state.pending_paths.end(), paths.begin(), paths.end());
                     return;
                   }
                   // No working folder is needed, as file_url_to_path returns only absolute paths.
                   open_paths(app, paths, std::nullopt, true);
                 },
                 [&](platform::run_event::Reopen& reopen) {
                   if (reopen.has_visible_windows) return;
                   if (auto opened = window::open_empty_window(app); !opened) {
                     platform::log::warn(kRunEventsLog, "Could not open a window on reopen: {}", opened.error());
                   }
                 },
                 [](platform::run_event::Exit&) {},
             },
             event);
}

void on_second_instance(platform::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
  // Relative paths are resolved against the later launch's folder, not this process's. A launch
  // that names no paths brings an existing window forward instead.
  auto paths = paths_from_argv(args);
  if (!paths.empty()) {
    open_paths(app, paths, cwd, true);
    return;
  }
  if (auto focused = window::focus_any_window(app); !focused) {
    platform::log::warn(kRunEventsLog, "Could not focus a window: {}", focused.error());
  }
}

}  // namespace fennowick_lib::app
