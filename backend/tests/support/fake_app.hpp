#pragma once
// An in-memory application handle for unit tests: labelled windows with their flags, events
// recorded instead of delivered, main-thread work run inline, and a state registry the test
// fills. Safe to use from several threads.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/window.hpp"

namespace fennowick_lib::test_support {

struct FakeWindow {
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool fullscreen = false;
  // Whether its page listens for events.
  bool listening = true;
  // Nothing: the frame cannot be read.
  std::optional<platform::WindowFrame> frame;
  std::string title;
  // What `create_window` was given; default for windows added with `add_window`.
  platform::WindowConfig config;
};

struct EmittedEvent {
  // Nothing for an event to every page.
  std::optional<std::string> label;
  std::string event;
  base::json::Json payload;
};

class FakeApp : public platform::AppHandle {
 public:
  FakeApp() = default;

  // A handle that is never destroyed, for code that hands it to detached threads which may
  // wake after the test has ended.
  static FakeApp& leaked() { return *new FakeApp(); }

  // Set-up. Windows keep the order in which they were added (the shell's table order).
  void add_window(std::string label, FakeWindow window = {});
  void update_window(std::string_view label, const std::function<void(FakeWindow&)>& change);
  // Makes every later `create_window` fail with this text; nothing makes it succeed again.
  void fail_create_window(std::optional<std::string> error);
  // Makes every later `create_window` take this long, the way building a real window does.
  void delay_create_window(std::chrono::milliseconds delay);
  // Runs after an event is recorded, outside the fake's own lock, on the emitting thread.
  void on_emit(std::function<void(const EmittedEvent&)> hook);
  void set_app_data_dir(std::filesystem::path dir);
  void set_app_log_dir(std::filesystem::path dir);
  void set_on_main_thread(bool on_main);
  // What the next `pick_file` answers (nothing: cancelled); a picked file dialog is recorded
  // as the action "pick <filter name>".
  void answer_pick_file(std::optional<std::string> path);
  // Makes every later `show_in_file_manager` fail with this text.
  void fail_file_manager(std::optional<std::string> error);

  template <class T>
  T& manage(std::shared_ptr<T> object) {
    T& reference = *object;
    registry_.manage<T>(std::move(object));
    return reference;
  }
  template <class T, class... Args>
  T& manage_new(Args&&... args) {
    return manage(std::make_shared<T>(std::forward<Args>(args)...));
  }
  platform::StateRegistry& registry() { return registry_; }

  // Inspection.
  std::optional<FakeWindow> window(std::string_view label) const;
  std::vector<EmittedEvent> events() const;
  // Window actions in the order they were asked for, as "show main", "focus w1", "unminimize w1",
  // "hide w1", "destroy w1", "create w1", "title w1", "composite w1"; an action on a missing window is recorded too.
  std::vector<std::string> actions() const;
  void clear_records();
  std::optional<int> exit_code() const;
  // The last menu bar set, and the items `show_in_file_manager` was asked to show.
  std::optional<platform::menu::MenuBar> menu() const;
  std::vector<std::filesystem::path> revealed() const;

  // platform::AppHandle
  std::vector<std::string> window_labels() const override;
  bool window_exists(std::string_view label) const override;
  base::Status create_window(const platform::WindowConfig& config) override;
  bool show_window(std::string_view label) override;
  bool hide_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool unminimize_window(std::string_view label) override;
  bool destroy_window(std::string_view label) override;
  bool set_window_title(std::string_view label, std::string_view title) override;
  std::optional<bool> is_window_visible(std::string_view label) const override;
  std::optional<bool> is_window_minimized(std::string_view label) const override;
  std::optional<bool> is_window_focused(std::string_view label) const override;
  std::optional<bool> is_window_fullscreen(std::string_view label) const override;
  std::optional<platform::WindowFrame> window_outer_frame(std::string_view label) const override;
  bool composite_in_gl(std::string_view label) override;
  void emit(std::string_view event, const base::json::Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const base::json::Json& payload) override;
  bool is_listening(std::string_view label, std::string_view event) const override;
  base::Status set_menu(const platform::menu::MenuBar& bar) override;
  void pick_file(std::string filter_name, std::vector<std::string> extensions,
                 std::function<void(std::optional<std::string>)> done) override;
  base::Status show_in_file_manager(const std::filesystem::path& item) override;
  std::filesystem::path app_data_dir() const override;
  std::filesystem::path app_log_dir() const override;
  void run_on_main(std::function<void()> work) override;
  bool on_main_thread() const override;
  void exit(int code) override;
  const platform::StateRegistry& states() const override { return registry_; }

 private:
  using Windows = std::vector<std::pair<std::string, FakeWindow>>;
  Windows::iterator find(std::string_view label);
  Windows::const_iterator find(std::string_view label) const;
  // Records the action; applies the change when the window exists and tells whether it did.
  bool act(std::string_view action, std::string_view label, const std::function<void(FakeWindow&)>& change);
  std::optional<bool> query(std::string_view label, bool FakeWindow::*flag) const;
  void record_event(EmittedEvent event);

  mutable std::mutex mutex_;
  Windows windows_;
  std::optional<std::string> create_error_;
  std::chrono::milliseconds create_delay_{0};
  std::vector<EmittedEvent> events_;
  std::vector<std::string> actions_;
  std::function<void(const EmittedEvent&)> emit_hook_;
  std::filesystem::path data_dir_;
  std::filesystem::path log_dir_;
  bool on_main_ = true;
  std::optional<int> exit_code_;
  std::optional<platform::menu::MenuBar> menu_;
  std::optional<std::string> picked_;
  std::optional<std::string> file_manager_error_;
  std::vector<std::filesystem::path> revealed_;
  platform::StateRegistry registry_;
};

}  // namespace fennowick_lib::test_support
