/*
 * Decides which window receives a file, a vault root or handed-off tabs, and creates, focuses and
 * cleans up windows. Routing first works out what to open, then chooses or builds a window inside
 * run_window_work, which serializes such work on the main thread. Work for a window is stored
 * under its label in app state and then announced by an event without data; the page collects it
 * through the get and take commands. New windows start hidden, with a timer that shows them if
 * their page does not. forget_window clears a label's state and sends uncollected work back
 * through routing.
 */
#include "features/workspace/window.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <utility>

#include "base/text/utf8.hpp"
#include "features/settings/glass.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/represented_file.hpp"
#include "features/workspace/restart.hpp"
#include "features/workspace/service.hpp"
#include "features/workspace/settings_window.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::workspace::window {

using base::json::Json;

namespace {

constexpr std::string_view kWorkspaceWindowLog = "fennowick_lib::features::workspace::window";
using settings_window::kSettingsLabel;
constexpr auto kRevealDelay = std::chrono::seconds(2);

// Joins several lambdas into one visitor by inheriting their call operators. A std::visit that
// lacks a lambda for one of the alternatives then fails to compile.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// The text after "w" as the standard unsigned decimal parser reads it: one optional "+",
// then digits only, leading zeros allowed, no overflow.
std::optional<std::uint64_t> parse_window_number(std::string_view text) {
  // std::from_chars does not accept a leading plus sign, so one is removed here; with "++1" the
  // second remains and parsing fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end check refuses text such as "12a", where parsing stops at the letter; the error covers
  // missing digits and values beyond 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

platform::WindowConfig document_window(std::string_view label, std::optional<platform::LogicalPoint> position,
                                       platform::Compositing compositing) {
  platform::WindowConfig config;
  config.label = std::string(label);
  config.page = "index.html";
  config.title = "Fennowick";
  config.width = 1000;
  config.height = 760;
  config.position = position;
  config.center = !position.has_value();
  // The page shows its window once it has painted; the reveal timer covers a page that never does.
  config.visible = false;
  config.resizable = true;
  // The page paints its own background.
  config.background = std::nullopt;
  // Every drag over the page, also one that starts inside it, must reach the page's own handling.
  config.drag_drop_enabled = false;
  config.title_bar_style = platform::TitleBarStyle::Overlay;
  config.hidden_title = true;
  config.traffic_light_position = platform::LogicalPoint{20, 22};
  config.compositing = compositing;
  return config;
}

void reveal_if_silent(platform::AppHandle& app, const std::string& label) {
  auto visible = app.is_window_visible(label);
  // A failed query is treated like a visible window: there is nothing to reveal, and a window
  // closed during the delay is left alone.
  if (!visible || *visible) return;
  platform::log::warn(kWorkspaceWindowLog, "Revealing window {} after the frontend stayed silent", label);
  app.show_window(label);
}

// Sorted by order key; `by_text` also orders equal keys by their bytes.
std::vector<std::string> sorted_labels(std::vector<std::string> labels, bool by_text) {
  auto less = [by_text](const std::string& a, const std::string& b) {
    auto key_a = label_order_key(a), key_b = label_order_key(b);
    if (key_a != key_b) return key_a < key_b;
    return by_text && a < b;
  };
  // Without by_text, labels with equal keys keep their incoming order, which only a stable sort
  // guarantees. "w1" and "w01" are such a pair, both with key {1, 1}.
  std::stable_sort(labels.begin(), labels.end(), less);
  return labels;
}

}  // namespace

void DocumentFocus::set(std::string label) {
  std::lock_guard lock(mutex_);
  label_ = std::move(label);
}

std::optional<std::string> DocumentFocus::get() const {
  std::lock_guard lock(mutex_);
  return label_;
}

void DocumentFocus::clear_if(std::string_view label) {
  std::lock_guard lock(mutex_);
  // Clears the record only if it names this label, so closing a background window does not erase
  // the focus noted for another one.
  if (label_ && *label_ == label) label_.reset();
}

std::optional<std::string_view> WindowLaunch::root_id() const {
  // The view points into this object's own strings and must not outlive it.
  return std::visit(Overloaded{
                        [](const File& launch) -> std::optional<std::string_view> { return launch.file.root_id; },
                        [](const NewFile&) -> std::optional<std::string_view> { return std::nullopt; },
                        [](const Root& launch) -> std::optional<std::string_view> { return launch.root.root_id; },
                    },
                    target);
}

void to_json(Json& json, const WindowLaunch& launch) {
  json = Json::object();
  std::visit(Overloaded{
                 [&](const WindowLaunch::File& file) {
                   json["kind"] = "file";
                   json["file"] = file.file;
                 },
                 [&](const WindowLaunch::NewFile&) { json["kind"] = "new_file"; },
                 [&](const WindowLaunch::Root& root) {
                   json["kind"] = "root";
                   json["root"] = root.root;
                   json["awaiting_tabs"] = root.awaiting_tabs;
                 },
             },
             launch.target);
}

void WindowTargets::assign(std::string label, WindowLaunch launch) {
  std::lock_guard lock(mutex_);
  // Labels are reused after a window closes, so a new launch has to replace whatever is still
  // stored under the same label.
  targets_.insert_or_assign(std::move(label), std::move(launch));
}

std::optional<WindowLaunch> WindowTargets::get(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto target = targets_.find(label);
  if (target == targets_.end()) return std::nullopt;
  // Returns a copy, so the caller can use it after the lock is gone and while another thread
  // reassigns the label.
  return target->second;
}

void WindowTargets::release(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto target = targets_.find(label); target != targets_.end()) targets_.erase(target);
}

std::vector<std::string> WindowTargets::labels_with_root(std::string_view root_id) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, launch] : targets_) {
    // A launch for a new file yields an empty optional, which never equals an id, so such windows
    // are not listed for any root.
    if (launch.root_id() == root_id) labels.push_back(label);
  }
  return labels;
}

// Ranks "main" first, then numbered labels by value, then the rest. "w2" gives {1, 2} and sorts
// before "w10" with {1, 10}, which plain text order would reverse; "w", "wx" and "settings" all
// give {2, 0}.
LabelOrderKey label_order_key(std::string_view label) {
  if (label == "main") return {0, 0};
  if (label.starts_with('w')) {
    if (auto number = parse_window_number(label.substr(1))) return {1, *number};
  }
  return {2, 0};
}

// Returns the lowest gap: with "main", "w1" and "w3" open it gives "w2". Nothing is reserved, so
// the label must be chosen and its window created within the same run_window_work call, or two
// callers could get the same one.
std::string next_free_label(const platform::AppHandle& app) {
  if (!app.window_exists("main")) return "main";
  for (std::uint64_t n = 1;; ++n) {
    std::string label = "w" + std::to_string(n);
    if (!app.window_exists(label)) return label;
  }
}

// Callers store the launch target and any queued work under the label before calling this. If
// creation fails while a window with that label does exist, the stored entries are kept, because
// that window may still collect them.
base::Status spawn_window_at(platform::AppHandle& app, std::string_view label,
                             std::optional<platform::LogicalPoint> position) {
  if (auto built = app.create_window(document_window(label, position, settings::glass::window_compositing(app)));
      !built) {
    // Work left for a window that never came would go to the next window taking the label.
    if (!app.window_exists(label)) {
      if (auto* targets = app.state<WindowTargets>()) targets->release(label);
      if (auto* files = app.state<handoff::PendingFiles>()) files->release_window(label);
      if (auto* tabs = app.state<handoff::TabHandoffs>()) tabs->release_window(label);
    }
    return built;
  }
  // The window was created hidden, so each successful build needs this timer in case its page
  // never shows it.
  reveal_after_timeout(app, label);
  return {};
}

// Returns the thread still joinable, so the caller decides whether to wait for it or detach it.
// The thread refers to app, which must outlive the delay; failing to start a thread ends the
// process.
std::thread start_reveal_timer(platform::AppHandle& app, std::string label, std::chrono::milliseconds delay) {
  try {
    return std::thread([&app, label = std::move(label), delay] {
      // sleep_until resumes after interruptions, so the full delay always passes.
      auto deadline = std::chrono::steady_clock::now() + delay;
      while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
      reveal_if_silent(app, label);
    });
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    std::abort();
  }
}

void reveal_after_timeout(platform::AppHandle& app, std::string_view label) {
  start_reveal_timer(app, std::string(label), kRevealDelay).detach();
}

// Restores and shows the window before giving it focus. The false result tells callers that a
// remembered label is stale; open_window_for_vault relies on it to clean up and open another
// window.
bool focus(platform::AppHandle& app, std::string_view label) {
  if (!app.window_exists(label)) return false;
  app.unminimize_window(label);
  app.show_window(label);
  app.focus_window(label);
  return true;
}

void focus_if_shown(platform::AppHandle& app, std::string_view label) {
  if (!app.window_exists(label)) return;
  // Neither visible nor minimized means the page has not shown its window yet. Forcing it open now
  // would expose an unpainted page, so that case is left to the page or the reveal timer.
  bool shown = app.is_window_visible(label).value_or(false) || app.is_window_minimized(label).value_or(false);
  if (shown) focus(app, label);
}

std::optional<std::string> first_document_label(const std::vector<std::string>& labels) {
  const std::string* best = nullptr;
  for (const auto& label : labels) {
    if (label == kSettingsLabel) continue;
    // Strictly less, so the first of several equal keys stays. From "w3", "settings" and "w1" the
    // result is "w1".
    if (best == nullptr || label_order_key(label) < label_order_key(*best)) best = &label;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<std::string> last_document_label(const platform::AppHandle& app) {
  if (auto* focus_record = app.state<DocumentFocus>()) {
    // The recorded window may have closed since, so the label is used only while its window
    // exists; otherwise the lowest document label stands in.
    if (auto label = focus_record->get(); label && app.window_exists(*label)) return label;
  }
  return first_document_label(app.window_labels());
}

std::optional<std::string> focused_label(const platform::AppHandle& app) {
  // Settings takes part here, unlike in last_document_label. When no window reports focus, the
  // first in label order is returned, and nothing only when there are no windows.
  auto labels = sorted_labels(app.window_labels(), false);
  for (const auto& label : labels) {
    if (app.is_window_focused(label).value_or(false)) return label;
  }
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

base::Status open_empty_window(platform::AppHandle& app) {
  return run_window_work(app, [&app] {
    std::string label = next_free_label(app);
    platform::log::info(kWorkspaceWindowLog, "Opening empty window {}", label);
    return spawn_window_at(app, label, std::nullopt);
  });
}

base::Status focus_any_window(platform::AppHandle& app) {
  // Settings does not count as a document window, so with only Settings open a new empty window is
  // built.
  if (auto label = first_document_label(app.window_labels())) {
    focus(app, *label);
    return {};
  }
  return open_empty_window(app);
}

namespace {

// The root a window was opened for or has claimed, for the tabs queued for it.
std::optional<roots::LaunchRoot> root_of_window(platform::AppHandle& app, std::string_view label) {
  // The claim comes first because it is the root the window holds now; the launch target only
  // tells what the window was opened for.
  if (auto* window_roots = app.state<roots::WindowRoots>()) {
    if (auto claimed = window_roots->get(label)) {
      return roots::LaunchRoot{claimed->root_id, claimed->root_path, claimed->kind};
    }
  }
  auto* targets = app.state<WindowTargets>();
  auto launch = targets == nullptr ? std::nullopt : targets->get(label);
  if (!launch) return std::nullopt;
  if (auto* root = std::get_if<WindowLaunch::Root>(&launch->target)) return root->root;
  if (auto* file = std::get_if<WindowLaunch::File>(&launch->target)) {
    return roots::LaunchRoot{file->file.root_id, file->file.root_path, file->file.root_kind};
  }
  return std::nullopt;
}

// Tabs go to another window of their root, else to a new window opened for it.
base::Status hand_back_tabs(platform::AppHandle& app, const roots::LaunchRoot& root, std::vector<std::string> tabs) {
  auto* targets = app.state<WindowTargets>();
  auto* handoffs = app.state<handoff::TabHandoffs>();
  if (targets == nullptr || handoffs == nullptr) return base::fail("tab handoffs unavailable");
  return run_window_work(app, [&]() -> base::Status {
    std::optional<std::string> label;
    if (auto* window_roots = app.state<roots::WindowRoots>())
      label = window_roots->newest_label_for(root.root_id, root.root_kind);
    if (!label) label = label_awaiting_root(app, root.root_id);
    // The label may come from a record whose window has closed. Tabs pushed there would have no
    // page to collect them, so that case goes on to a new window.
    if (label && app.window_exists(*label)) {
      platform::log::info(kWorkspaceWindowLog, "Handing {} tabs back to window {}", tabs.size(), *label);
      for (auto& tab : tabs) handoffs->push(*label, std::move(tab));
      // One event is enough for the whole batch, since the tabs are already queued under the
      // label.
      app.emit_to(*label, "window_receive_tab", nullptr);
      return {};
    }
    std::string fresh = next_free_label(app);
    platform::log::info(kWorkspaceWindowLog, "Opening window {} for {} tabs handed back", fresh, tabs.size());
    targets->assign(fresh, WindowLaunch::root(root, true));
    for (auto& tab : tabs) handoffs->push(fresh, std::move(tab));
    return spawn_window_at(app, fresh, std::nullopt);
  });
}

// What a window never took goes back to routing, never lost with the window.
void hand_back(platform::AppHandle& app, std::string label, std::optional<roots::LaunchRoot> root,
               std::vector<std::string> files, std::vector<std::string> tabs) {
  // Ends here when the page had collected all its work, without starting a background task.
  if (files.empty() && tabs.empty()) return;
  // Routing reads the disk and may wait for a window to be built: off the main loop.
  platform::runtime::spawn_blocking_raw([&app, label = std::move(label), root = std::move(root),
                                         files = std::move(files), tabs = std::move(tabs)]() mutable {
    // Each file is routed on its own, so one that has been deleted meanwhile only logs a warning
    // and the rest still find a window.
    for (const auto& path : files) {
      if (auto routed = route_to_window(app, path, std::nullopt, true); !routed) {
        platform::log::warn(kWorkspaceWindowLog, "Could not hand {} back from window {}: {}", path, label,
                            routed.error());
      }
    }
    if (tabs.empty()) return;
    // Files carry full paths and can be routed without a root, but a tab names its note relative
    // to one, so without a root there is no telling which file it means.
    if (!root) {
      platform::log::warn(kWorkspaceWindowLog, "Dropping {} tabs queued for window {}: it had no root", tabs.size(),
                          label);
      return;
    }
    if (auto handed = hand_back_tabs(app, *root, std::move(tabs)); !handed) {
      platform::log::warn(kWorkspaceWindowLog, "Could not hand the tabs of window {} back: {}", label, handed.error());
    }
  });
}

}  // namespace

void forget_window(platform::AppHandle& app, std::string_view label) {
  // Each store is cleared under its own lock in turn; the event goes out after the last one.
  auto root = root_of_window(app, label);
  // The root had to be read before this line: this release and release_window below remove the two
  // records that root_of_window consults.
  if (auto* targets = app.state<WindowTargets>()) targets->release(label);
  std::vector<std::string> files;
  std::vector<std::string> tabs;
  // Takes the queued work out instead of discarding it, so that hand_back can pass it on.
  if (auto* pending = app.state<handoff::PendingFiles>()) files = pending->take(label);
  if (auto* handoffs = app.state<handoff::TabHandoffs>()) tabs = handoffs->take(label);
  if (auto* focus_record = app.state<DocumentFocus>()) focus_record->clear_if(label);
  if (auto* files = app.state<represented_file::RepresentedFiles>()) files->forget(label);
  if (auto* preparation = app.state<restart::RestartPreparation>()) preparation->settle(label);
  if (auto* roots = app.state<roots::WindowRoots>()) {
    if (auto heir = roots->release_window(label)) {
      platform::log::info(kWorkspaceWindowLog, "Window {} inherited the session {} held", *heir, label);
      app.emit_to(*heir, "window_session_granted", nullptr);
    }
  }
  // Comes after the root claim is released; earlier, routing could pick the closing window again
  // as the holder of the same root.
  hand_back(app, std::string(label), std::move(root), std::move(files), std::move(tabs));
}

void note_window_focused(platform::AppHandle& app, std::string_view label) {
  if (auto* roots = app.state<roots::WindowRoots>()) roots->touch(label);
  // The root record is touched for Settings too, but Settings must not replace the last document
  // window in DocumentFocus.
  if (label == kSettingsLabel) return;
  if (auto* focus_record = app.state<DocumentFocus>()) focus_record->set(std::string(label));
}

base::Status run_window_work(platform::AppHandle& app, const std::function<base::Status()>& work) {
  // Recursive, so work that the main loop runs while it waits inside a window call cannot
  // deadlock against the routing that is waiting there.
  static std::recursive_mutex mutex;
  // Already on the main thread, the work has to run directly: posting it and then waiting would
  // block the very loop that should run it.
  if (app.on_main_thread()) {
    std::lock_guard lock(mutex);
    return work();
  }
  // The queued closure shares ownership of the promise. If the loop discards the closure, the
  // promise dies without a value and get() throws instead of waiting forever, provided this
  // function keeps no share of its own alive.
  auto promise = std::make_shared<std::promise<base::Status>>();
  auto future = promise->get_future();
  // The function object is copied, but what it captured by reference still lives on the caller's
  // stack; that holds because this thread waits for the result below.
  app.run_on_main([promise, work] {
    std::lock_guard lock(mutex);
    promise->set_value(work());
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop dropped the work unrun: it is ending.
    return base::fail("the application is shutting down");
  }
}

bool hand_file_to_window(platform::AppHandle& app, std::string_view label, const std::string& path) {
  auto* files = app.state<handoff::PendingFiles>();
  // Returning false means nothing was queued, so the caller is free to try another window without
  // the file being opened twice.
  if (files == nullptr || !app.window_exists(label)) return false;
  platform::log::info(kWorkspaceWindowLog, "Handing {} to window {}", path, label);
  files->push(label, path);
  app.emit_to(label, "window_open_file", nullptr);
  return true;
}

std::optional<std::string> label_awaiting_root(const platform::AppHandle& app, std::string_view root_id) {
  auto* targets = app.state<WindowTargets>();
  if (targets == nullptr) return std::nullopt;
  // Targets stay stored after a window has loaded, so having one is not enough: the loop below
  // picks a label that has claimed no root yet. Windows that have claimed theirs are found through
  // newest_label_for instead.
  auto labels = targets->labels_with_root(root_id);
  auto* roots = app.state<roots::WindowRoots>();
  for (auto& label : labels) {
    if (roots == nullptr || !roots->get(label)) return std::move(label);
  }
  return std::nullopt;
}

namespace {

// A window still opening the root takes the work; true when one did. A target left under a label
// whose window is gone is released.
bool join_window_opening(platform::AppHandle& app, WindowTargets& targets, const std::string& root_id,
                         const std::string& shown_root, const std::function<void(const std::string&)>& hand_over) {
  auto label = label_awaiting_root(app, root_id);
  if (!label) return false;
  if (!app.window_exists(*label)) {
    targets.release(*label);
    return false;
  }
  platform::log::info(kWorkspaceWindowLog, "Window {} is already opening {}", *label, shown_root);
  // The work is queued before the window is brought forward. A window that is still hidden stays
  // so, as its page is not ready to be seen.
  hand_over(*label);
  focus_if_shown(app, *label);
  return true;
}

base::Status route_opened_file(platform::AppHandle& app, WindowTargets& targets, roots::WindowRoots& window_roots,
                               const roots::OpenedFile& file, const std::string& absolute, bool reuse) {
  // With reuse, the newest window holding the root gets the file. Without it, a "main" window that
  // has no launch target is given the file as its own target. A window already opening the root
  // comes next in both cases, and a new window last.
  if (reuse) {
    if (auto label = window_roots.newest_label_for(file.root_id, file.root_kind)) {
      if (hand_file_to_window(app, *label, absolute)) {
        focus(app, *label);
        return {};
      }
    }
  } else if (app.window_exists("main") && !targets.get("main")) {
    platform::log::info(kWorkspaceWindowLog, "Assigning {}/{} to the empty {} window", file.root_path, file.note_path,
                        "main");
    targets.assign("main", WindowLaunch::file(file));
    app.emit_to("main", "window_target_assigned", nullptr);
    focus(app, "main");
    return {};
  }
  // When two files of one root arrive in quick succession, the first may have opened "w1", which
  // has not claimed the root yet; the second finds it here and joins it instead of opening "w2".
  if (join_window_opening(app, targets, file.root_id, file.root_path,
                          [&](const std::string& label) { hand_file_to_window(app, label, absolute); })) {
    return {};
  }
  std::string label = next_free_label(app);
  platform::log::info(kWorkspaceWindowLog, "Opening window {} for {}/{}", label, file.root_path, file.note_path);
  targets.assign(label, WindowLaunch::file(file));
  return spawn_window_at(app, label, std::nullopt);
}

}  // namespace

base::Status route_to_window(platform::AppHandle& app, const std::string& path, const std::optional<std::string>& cwd,
                             bool after_launch) {
  // Path checks and disk reads happen on the calling thread, before run_window_work, so the main
  // loop is held up only for the choice of window.
  auto opened = service::open_file(app, path, cwd);
  if (!opened) return std::move(opened).take_error();
  auto* targets = app.state<WindowTargets>();
  if (targets == nullptr) return base::fail("window targets unavailable");
  auto* window_roots = app.state<roots::WindowRoots>();
  if (window_roots == nullptr) return base::fail("window roots unavailable");
  // Built from the resolved root and note path, so the queued path no longer depends on the cwd
  // the request came with.
  std::string absolute =
      base::text::to_utf8_lossy((std::filesystem::path(opened->root_path) / opened->note_path).native());
  const roots::OpenedFile& file = *opened;
  return run_window_work(app,
                         [&] { return route_opened_file(app, *targets, *window_roots, file, absolute, after_launch); });
}

base::Status open_window_for_vault(platform::AppHandle& app, const std::string& path) {
  // C file calls end a string at the first NUL, so such a path would silently name a different,
  // shorter one.
  if (base::storage::has_nul(path)) return base::fail(std::string(base::storage::kNulInPath));
  auto canonical = shared::storage::canonicalize_root(path);
  if (!canonical) return base::fail("vault unavailable at path: " + path);
  // The id comes from the canonical path, so different spellings of one folder lead to the same id
  // and the same window.
  std::string root_id = shared::storage::vault_id_for_path(*canonical);
  auto* window_roots = app.state<roots::WindowRoots>();
  if (window_roots == nullptr) return base::fail("window roots unavailable");
  return run_window_work(app, [&]() -> base::Status {
    if (auto label = window_roots->newest_label_for(root_id, roots::RootKind::Vault)) {
      if (focus(app, *label)) {
        platform::log::info(kWorkspaceWindowLog, "Focused window {} already holding {}", *label, *canonical);
        return {};
      }
      // The root record named a window that no longer exists. Its state is cleared before a new
      // window is chosen, since next_free_label may give out the same label again.
      forget_window(app, *label);
    }
    auto* targets = app.state<WindowTargets>();
    if (targets == nullptr) return base::fail("window targets unavailable");
    // The callback is empty because the window is already opening this vault; there is nothing
    // further to hand over.
    if (join_window_opening(app, *targets, root_id, *canonical, [](const std::string&) {})) return {};
    std::string label = next_free_label(app);
    platform::log::info(kWorkspaceWindowLog, "Opening window {} for vault {}", label, *canonical);
    targets->assign(label, WindowLaunch::root(roots::LaunchRoot{root_id, *canonical, roots::RootKind::Vault}, false));
    return spawn_window_at(app, label, std::nullopt);
  });
}

base::Status open_window_for_new_file(platform::AppHandle& app) {
  auto* targets = app.state<WindowTargets>();
  if (targets == nullptr) return base::fail("window targets unavailable");
  return run_window_work(app, [&] {
    std::string label = next_free_label(app);
    platform::log::info(kWorkspaceWindowLog, "Opening window {} for a new file", label);
    targets->assign(label, WindowLaunch::new_file());
    return spawn_window_at(app, label, std::nullopt);
  });
}

std::nullptr_t show_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window) {
  // Unlike focus, this neither restores a minimized window nor checks that the label exists; it
  // acts on the window that made the call.
  app.show_window(window.label);
  app.focus_window(window.label);
  return nullptr;
}

base::Status open_new_window(platform::AppHandle& app) { return open_empty_window(app); }

shared::blocking::Deferred<base::Status> open_paths_in_windows(platform::AppHandle& app, std::vector<std::string> paths,
                                                               std::optional<std::string> cwd) {
  // Stops at the first failure without undoing earlier work: if the second of three paths fails,
  // the first stays routed and the third is not tried.
  return shared::blocking::run_blocking([&app, paths = std::move(paths), cwd = std::move(cwd)]() -> base::Status {
    for (const auto& path : paths) {
      if (auto routed = route_to_window(app, path, cwd, true); !routed) return routed;
    }
    return {};
  });
}

shared::blocking::Deferred<base::Status> open_vault_window(platform::AppHandle& app, std::string path) {
  return shared::blocking::run_blocking([&app, path = std::move(path)] { return open_window_for_vault(app, path); });
}

std::nullptr_t focus_adjacent_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                     WindowDirection direction) {
  auto labels = app.window_labels();
  std::erase(labels, kSettingsLabel);
  if (labels.size() < 2) return nullptr;
  // Ordering equal keys by text as well gives a fixed cycle that does not depend on the order in
  // which the app lists its windows.
  labels = sorted_labels(std::move(labels), true);
  auto current = std::find(labels.begin(), labels.end(), window.label);
  // Settings was removed from the list, so a call from that window ends here and moves no focus.
  if (current == labels.end()) return nullptr;
  std::size_t n = labels.size();
  std::size_t i = static_cast<std::size_t>(current - labels.begin());
  // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero. With three
  // windows, going back from 0 gives (0 + 3 - 1) % 3 = 2, and going forward from 2 gives 0.
  std::size_t target = direction == WindowDirection::Next ? (i + 1) % n : (i + n - 1) % n;
  focus(app, labels[target]);
  return nullptr;
}

std::optional<WindowLaunch> get_window_target(platform::AppHandle& app, const platform::ipc::CallingWindow& window) {
  auto* targets = app.state<WindowTargets>();
  if (targets == nullptr) return std::nullopt;
  // Reads the target without removing it, so a page that loads again receives the same answer; the
  // entry stays until it is released or reassigned.
  return targets->get(window.label);
}

std::vector<std::string> take_pending_files(platform::AppHandle& app, const platform::ipc::CallingWindow& window) {
  auto* files = app.state<handoff::PendingFiles>();
  if (files == nullptr) return {};
  // Collects the files that hand_file_to_window queued. A page that asks early still gets files
  // whose event it was not yet listening for.
  return files->take(window.label);
}

}  // namespace fennowick_lib::features::workspace::window

namespace fennowick_lib::base::json {

using features::workspace::window::WindowDirection;

Result<WindowDirection> Reader<WindowDirection>::read(const Json& value) {
  return read_enum<WindowDirection>(value, {{"next", WindowDirection::Next}, {"previous", WindowDirection::Previous}});
}

}  // namespace fennowick_lib::base::json
