#pragma once
// What the program may ask of the running shell: windows by label, events, application paths,
// work on the main thread, process-wide state objects and the end of the process. Every member
// may be called from any thread; window work is carried out on the main thread.

#include "base/json/value.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "platform/menu.hpp"
#include "platform/print.hpp"
#include "platform/window.hpp"

namespace fennowick_lib::platform {

// Process-wide objects reached by type. Objects are registered before the application is built
// and live until the process ends; registering a type twice is a programming error.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> object) {
    insert(std::type_index(typeid(T)), std::move(object), typeid(T).name());
  }

  template <class T>
  T* try_get() const {
    auto found = objects_.find(std::type_index(typeid(T)));
    return found == objects_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  void insert(std::type_index type, std::shared_ptr<void> object, const char* name);
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Windows, addressed by label.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual bool window_exists(std::string_view label) const = 0;
  // Builds a window; the error is the shell's text when it cannot.
  virtual base::Status create_window(const WindowConfig& config) = 0;
  // The actions report whether the window existed; their own failures are not reported. Only
  // unminimize_window brings back a minimised window: showing or focusing one leaves it so.
  virtual bool show_window(std::string_view label) = 0;
  virtual bool hide_window(std::string_view label) = 0;
  virtual bool focus_window(std::string_view label) = 0;
  virtual bool unminimize_window(std::string_view label) = 0;
  virtual bool destroy_window(std::string_view label) = 0;
  virtual bool set_window_title(std::string_view label, std::string_view title) = 0;
  // Queries answer nothing when the window is gone.
  virtual std::optional<bool> is_window_visible(std::string_view label) const = 0;
  virtual std::optional<bool> is_window_minimized(std::string_view label) const = 0;
  virtual std::optional<bool> is_window_focused(std::string_view label) const = 0;
  virtual std::optional<bool> is_window_fullscreen(std::string_view label) const = 0;
  // Nothing when the window is gone or its frame cannot be read.
  virtual std::optional<WindowFrame> window_outer_frame(std::string_view label) const = 0;
  // The window's web view composites in GL from now on (see Compositing); false when the window
  // is gone. There is no way back: a page once composited in GL stays so.
  virtual bool composite_in_gl(std::string_view label) = 0;

  // Events to every page, or to the pages of one label.
  virtual void emit(std::string_view event, const base::json::Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const base::json::Json& payload) = 0;
  // Whether the page of the window has subscribed to the event (false when the window is gone).
  virtual bool is_listening(std::string_view label, std::string_view event) const = 0;

  // The menu bar of every window, those open now and those built later; the error is the
  // shell's text when the menu cannot be built, and the windows keep the menu they had.
  virtual base::Status set_menu(const menu::MenuBar& bar) = 0;
  // Shows the system's dialog for picking one file, with one filter of these extensions; `done`
  // gets the chosen path (nothing when cancelled) on the main thread.
  virtual void pick_file(std::string filter_name, std::vector<std::string> extensions,
                         std::function<void(std::optional<std::string>)> done) = 0;
  // Asks the file manager to show the item selected in its folder, else opens the folder that
  // holds it with the desktop's default handler. May block: call it off the main thread.
  virtual base::Status show_in_file_manager(const std::filesystem::path& item) = 0;

  // The per-application data folder and log folder.
  virtual std::filesystem::path app_data_dir() const = 0;
  virtual std::filesystem::path app_log_dir() const = 0;

  virtual void run_on_main(std::function<void()> work) = 0;
  virtual bool on_main_thread() const = 0;

  // Ends the event loop with this exit status. The exit request carries the code; a run-event
  // handler that prevents it keeps the loop running (the caller asks again later).
  virtual void exit(int code) = 0;

  virtual const StateRegistry& states() const = 0;

  // Printing the pages of windows; nothing where the shell cannot print.
  virtual PrintBridge* print_bridge() { return nullptr; }

  template <class T>
  T* state() const {
    return states().try_get<T>();
  }
};

}  // namespace fennowick_lib::platform
