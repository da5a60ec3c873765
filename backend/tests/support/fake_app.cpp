/*
 * Plays the application's shell in memory: requests change entries in a window list or are
 * recorded, and tests read both back as copies. One non-recursive mutex guards the state used
 * here, and the private lookup expects its caller to hold it. Most window changes go through
 * `act`, which logs the request before looking for the window, and flag reads go through `query`.
 * Window-change callbacks run under the lock and must not call back into the handle. The event
 * hook and the file-pick callback run after it is released, so they may.
 */
#include "support/fake_app.hpp"

#include <algorithm>
#include <thread>

namespace fennowick_lib::test_support {

// Takes no lock itself. The iterator is good only while the caller holds `mutex_`, since adding or
// erasing a window can invalidate it.
FakeApp::Windows::iterator FakeApp::find(std::string_view label) {
  return std::find_if(windows_.begin(), windows_.end(), [&](const auto& entry) { return entry.first == label; });
}

FakeApp::Windows::const_iterator FakeApp::find(std::string_view label) const {
  return std::find_if(windows_.begin(), windows_.end(), [&](const auto& entry) { return entry.first == label; });
}

void FakeApp::add_window(std::string label, FakeWindow window) {
  std::lock_guard lock(mutex_);
  // Must come before the insertion below, which moves `label` away. A label already set in the
  // config is kept, even if it differs.
  if (window.config.label.empty()) window.config.label = label;
  if (auto existing = find(label); existing != windows_.end()) {
    // Replacing in place keeps the window's position in the list, and so the order `window_labels`
    // returns.
    existing->second = std::move(window);
  } else {
    windows_.emplace_back(std::move(label), std::move(window));
  }
}

void FakeApp::update_window(std::string_view label, const std::function<void(FakeWindow&)>& change) {
  std::lock_guard lock(mutex_);
  // An unknown label is ignored without a sign. `change` runs with the mutex held, so calling a
  // locking method from it would deadlock.
  if (auto entry = find(label); entry != windows_.end()) change(entry->second);
}

void FakeApp::fail_create_window(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  create_error_ = std::move(error);
}

void FakeApp::delay_create_window(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  create_delay_ = delay;
}

void FakeApp::on_emit(std::function<void(const EmittedEvent&)> hook) {
  std::lock_guard lock(mutex_);
  emit_hook_ = std::move(hook);
}

void FakeApp::set_app_data_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(dir);
}

void FakeApp::set_app_log_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  log_dir_ = std::move(dir);
}

void FakeApp::set_on_main_thread(bool on_main) {
  std::lock_guard lock(mutex_);
  on_main_ = on_main;
}

std::optional<FakeWindow> FakeApp::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto entry = find(label);
  if (entry == windows_.end()) return std::nullopt;
  return entry->second;
}

std::vector<EmittedEvent> FakeApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeApp::actions() const {
  std::lock_guard lock(mutex_);
  return actions_;
}

void FakeApp::clear_records() {
  std::lock_guard lock(mutex_);
  // Only the events and actions are dropped; windows, the menu, revealed items and the exit code
  // stay.
  events_.clear();
  actions_.clear();
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::vector<std::string> FakeApp::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& entry : windows_) labels.push_back(entry.first);
  return labels;
}

bool FakeApp::window_exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return find(label) != windows_.end();
}

base::Status FakeApp::create_window(const platform::WindowConfig& config) {
  std::chrono::milliseconds delay;
  {
    // The delay is copied so that the sleep happens without the lock, and other threads can use
    // the handle while a slow creation is under way.
    std::lock_guard lock(mutex_);
    delay = create_delay_;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::lock_guard lock(mutex_);
  // Recorded before the failure checks, so refused attempts show up in `actions` too.
  actions_.push_back("create " + config.label);
  if (create_error_) return base::fail(*create_error_);
  // Checked after the sleep and under the same lock as the insertion: of two threads creating one
  // label at once, the later one gets the error.
  if (find(config.label) != windows_.end()) {
    return base::fail("a window with the label `" + config.label + "` already exists");
  }
  FakeWindow window;
  window.visible = config.visible;
  // A hidden window never starts focused: `visible` false with `focused` true in the config gives
  // false here.
  window.focused = config.visible && config.focused;
  window.title = config.title;
  window.config = config;
  if (window.focused) {
    // The new window takes the focus from the others; it is not in the list yet, so its own flag
    // is untouched.
    for (auto& entry : windows_) entry.second.focused = false;
  }
  windows_.emplace_back(config.label, std::move(window));
  return {};
}

// Returns false for a missing window, after recording the request. `change` runs under the lock,
// so it should touch only the window it is given.
bool FakeApp::act(std::string_view action, std::string_view label, const std::function<void(FakeWindow&)>& change) {
  std::lock_guard lock(mutex_);
  actions_.push_back(std::string(action) + " " + std::string(label));
  auto entry = find(label);
  if (entry == windows_.end()) return false;
  change(entry->second);
  return true;
}

bool FakeApp::show_window(std::string_view label) {
  return act("show", label, [](FakeWindow& window) { window.visible = true; });
}

bool FakeApp::hide_window(std::string_view label) {
  return act("hide", label, [](FakeWindow& window) { window.visible = false; });
}

bool FakeApp::focus_window(std::string_view label) {
  bool found = act("focus", label, [](FakeWindow& window) { window.focused = true; });
  // `act` has released its lock by now, so this pass takes its own to clear the flag on the other
  // windows. A missing label skips it and leaves the focus where it was.
  if (found) {
    std::lock_guard lock(mutex_);
    for (auto& entry : windows_) entry.second.focused = entry.first == label;
  }
  return found;
}

bool FakeApp::unminimize_window(std::string_view label) {
  return act("unminimize", label, [](FakeWindow& window) { window.minimized = false; });
}

bool FakeApp::destroy_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  actions_.push_back("destroy " + std::string(label));
  auto entry = find(label);
  if (entry == windows_.end()) return false;
  // Erasing from the vector keeps the remaining windows in order.
  windows_.erase(entry);
  return true;
}

bool FakeApp::set_window_title(std::string_view label, std::string_view title) {
  return act("title", label, [&](FakeWindow& window) { window.title = std::string(title); });
}

// The member pointer picks which flag to read, so one lookup serves the four public queries.
// Nothing means no such window, which differs from a false flag.
std::optional<bool> FakeApp::query(std::string_view label, bool FakeWindow::*flag) const {
  std::lock_guard lock(mutex_);
  auto entry = find(label);
  if (entry == windows_.end()) return std::nullopt;
  return entry->second.*flag;
}

std::optional<bool> FakeApp::is_window_visible(std::string_view label) const {
  return query(label, &FakeWindow::visible);
}
std::optional<bool> FakeApp::is_window_minimized(std::string_view label) const {
  return query(label, &FakeWindow::minimized);
}
std::optional<bool> FakeApp::is_window_focused(std::string_view label) const {
  return query(label, &FakeWindow::focused);
}
std::optional<bool> FakeApp::is_window_fullscreen(std::string_view label) const {
  return query(label, &FakeWindow::fullscreen);
}

// The event name is ignored: a page listens to every event or to none, and a missing window counts
// as not listening.
bool FakeApp::is_listening(std::string_view label, std::string_view) const {
  return query(label, &FakeWindow::listening).value_or(false);
}

std::optional<platform::WindowFrame> FakeApp::window_outer_frame(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = find(label);
  // Callers get nothing both for a missing window and for one whose frame is unset.
  if (found == windows_.end()) return std::nullopt;
  return found->second.frame;
}

bool FakeApp::composite_in_gl(std::string_view label) {
  return act("composite", label, [](FakeWindow& window) { window.config.compositing = platform::Compositing::Gl; });
}

void FakeApp::record_event(EmittedEvent event) {
  std::function<void(const EmittedEvent&)> hook;
  {
    std::lock_guard lock(mutex_);
    // Stored as a copy because the hook below still needs the event. Recording first lets a hook
    // that calls `events` find the event already there.
    events_.push_back(event);
    hook = emit_hook_;
  }
  if (hook) hook(event);
}

void FakeApp::emit(std::string_view event, const base::json::Json& payload) {
  record_event(EmittedEvent{std::nullopt, std::string(event), payload});
}

void FakeApp::emit_to(std::string_view label, std::string_view event, const base::json::Json& payload) {
  record_event(EmittedEvent{std::string(label), std::string(event), payload});
}

void FakeApp::answer_pick_file(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  picked_ = std::move(path);
}

void FakeApp::fail_file_manager(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  file_manager_error_ = std::move(error);
}

std::optional<platform::menu::MenuBar> FakeApp::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::vector<std::filesystem::path> FakeApp::revealed() const {
  std::lock_guard lock(mutex_);
  return revealed_;
}

base::Status FakeApp::set_menu(const platform::menu::MenuBar& bar) {
  // A menu that fails the check is returned as an error and leaves the previous one in place.
  if (auto checked = platform::menu::check_menu(bar); !checked) return checked;
  std::lock_guard lock(mutex_);
  menu_ = bar;
  return {};
}

void FakeApp::pick_file(std::string filter_name, std::vector<std::string> /*extensions*/,
                        std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> answer;
  {
    std::lock_guard lock(mutex_);
    actions_.push_back("pick " + filter_name);
    // Copied, not consumed: later picks get the same answer until `answer_pick_file` changes it.
    answer = picked_;
  }
  // Runs on the calling thread before `pick_file` returns, so callers must be ready for an
  // immediate answer.
  done(std::move(answer));
}

base::Status FakeApp::show_in_file_manager(const std::filesystem::path& item) {
  std::lock_guard lock(mutex_);
  // A refused request is not added to `revealed_`.
  if (file_manager_error_) return base::fail(*file_manager_error_);
  revealed_.push_back(item);
  return {};
}

std::filesystem::path FakeApp::app_data_dir() const {
  std::lock_guard lock(mutex_);
  return data_dir_;
}

std::filesystem::path FakeApp::app_log_dir() const {
  std::lock_guard lock(mutex_);
  return log_dir_;
}

void FakeApp::run_on_main(std::function<void()> work) {
  // Runs on whichever thread calls, whatever `on_main_` says; an empty function is skipped.
  if (work) work();
}

bool FakeApp::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return on_main_;
}

void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  // Only noted for the test; the process goes on, and a later call overwrites the code.
  exit_code_ = code;
}

}  // namespace fennowick_lib::test_support
