#pragma once
// Building and running the desktop application: services, hooks, state objects and the event
// loop. The GTK and WebKitGTK implementation is behind this interface.

#include "base/json/value.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"
#include "platform/app_handle.hpp"
#include "platform/context.hpp"
#include "platform/ipc.hpp"
#include "platform/log_service.hpp"

namespace fennowick_lib::platform {

// The build's failure when no display can be opened.
inline constexpr std::string_view kNoDisplay = "cannot open the display";

namespace run_event {
// The loop is ready: configured windows exist and the setup hook has run.
struct Ready {};
// The system asks the application to open documents, given as URLs.
struct Opened {
  std::vector<std::string> urls;
};
// The user asked for the application again (an activation with no arguments).
struct Reopen {
  bool has_visible_windows = false;
};
// The loop is about to end. Without a code the request came from the last window closing.
struct ExitRequested {
  std::optional<int> code;
  bool prevented = false;
  void prevent_exit() { prevented = true; }
};
// The loop has ended.
struct Exit {};
}  // namespace run_event

using RunEvent =
    std::variant<run_event::Ready, run_event::Opened, run_event::Reopen, run_event::ExitRequested, run_event::Exit>;

struct WindowEvent {
  // PageEnded: the window's page is gone while the window stays (its web process ended, or a new
  // document replaced it); nothing the old page held will be given back by it.
  enum class Kind { Destroyed, Focused, Unfocused, Resized, Moved, CloseRequested, PageEnded };
  std::string label;
  Kind kind;
};

struct SchemeRequest {
  std::string method;
  std::string uri;
  ipc::Headers headers;
  ipc::Bytes body;
  std::string window_label;
};

// A body read from an open file: `length` bytes from `offset`. The shell streams it to the page
// from the descriptor, in blocks and off the main thread, so a file of any size is never held
// in memory.
struct SchemeFileBody {
  std::shared_ptr<const base::storage::FileDescriptor> file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct SchemeResponse {
  int status = 200;
  ipc::Headers headers;
  ipc::Bytes body;
  // When set, the body comes from this file and `body` is unused.
  std::optional<SchemeFileBody> file;
};

// Answers a scheme request once; may be called from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(AppHandle& app, const SchemeRequest& request, SchemeResponder respond)>;

// One of the shell's services, answering its "plugin:<name>|<command>" commands.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string name() const = 0;
  // Runs once while the application is built, before setup: the service takes what it needs of
  // the context, such as its block of the configuration's service settings.
  virtual base::Status configure(const Context& /*context*/) { return {}; }
  // Runs once the application exists, on the main thread, before any window is created.
  virtual base::Status setup(AppHandle& /*app*/) { return {}; }
  // Handles an allowed command; false when the service does not provide it.
  virtual bool handle(AppHandle& app, std::string_view command, ipc::InvokeRequest& request) = 0;
};

struct WindowStateFlags {
  bool size = true;
  bool position = true;
  bool maximized = true;
  bool fullscreen = true;
};

class App;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  template <class T>
  Builder& manage(std::shared_ptr<T> object) {
    states().manage<T>(std::move(object));
    return *this;
  }

  // Services, in the order the program registers them.
  Builder& single_instance(
      std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)> on_second_instance);
  Builder& opener();
  Builder& dialog();
  Builder& service(std::unique_ptr<Service> service);
  Builder& process();
  Builder& logging(log::Config config);
  Builder& window_state(WindowStateFlags flags);

  // Hooks.
  // The program's commands: the dispatch, and where each name is handed over.
  Builder& invoke_handler(ipc::CommandHandler handler, ipc::CommandDelivery delivery);
  Builder& setup(std::function<base::Status(AppHandle&)> hook);
  Builder& on_menu_event(std::function<void(AppHandle&, const std::string& id)> hook);
  Builder& register_uri_scheme(std::string scheme, SchemeHandler handler);
  Builder& on_window_event(std::function<void(AppHandle&, const WindowEvent&)> hook);
  // Runs on a thread of its own when a page asks for a restart; the restart follows once it has
  // returned. It may block (waiting for the pages to save, say).
  Builder& before_restart(std::function<void(AppHandle&)> hook);
  // Keeps no web data on disk (storage, caches, cookies), so nothing of another run is read or
  // changed.
  Builder& ephemeral_web_data();

  // Builds the application. A later launch that reaches a running instance hands its arguments
  // over here and exits with status 0. Without a display to open it fails with kNoDisplay.
  base::Result<std::unique_ptr<App>> build(Context context);

  struct Parts;

 private:
  StateRegistry& states();
  std::unique_ptr<Parts> parts_;
};

class App {
 public:
  virtual ~App() = default;
  virtual AppHandle& handle() = 0;
  // Runs the event loop on the calling (main) thread; returns the exit status.
  virtual int run(std::function<void(AppHandle&, RunEvent&)> on_run_event) = 0;
};

}  // namespace fennowick_lib::platform
