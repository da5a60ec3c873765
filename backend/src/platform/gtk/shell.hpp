#pragma once
// The GTK 3 and WebKitGTK 4.1 implementation of the application shell. Everything in this
// folder runs GTK and WebKit calls on the main thread only; other threads reach it through
// run_on_main and the blocking variant `on_main`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.hpp"
#include "platform/gtk/gobject.hpp"
#include "platform/gtk/print_bridge.hpp"
#include "platform/last_window_exit.hpp"
#include "platform/menu.hpp"
#include "platform/quit_sequence.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_state.hpp"

namespace fennowick_lib::platform::gtk {

// Everything the builder collected, handed to the shell as one record.
struct Registrations {
  StateRegistry states;
  std::function<void(AppHandle&, std::vector<std::string>, std::string)> on_second_instance;
  bool single_instance = false;
  // This process's hold as the running instance, when it is one.
  std::unique_ptr<single_instance::Instance> instance;
  bool opener = false;
  bool dialog = false;
  bool process = false;
  std::vector<std::unique_ptr<Service>> services;
  std::optional<log::Config> logging;
  std::optional<WindowStateFlags> window_state;
  ipc::CommandHandler invoke_handler;
  ipc::CommandDelivery command_delivery;
  std::function<base::Status(AppHandle&)> setup;
  std::function<void(AppHandle&, const std::string&)> on_menu_event;
  std::map<std::string, SchemeHandler> schemes;
  std::function<void(AppHandle&, const WindowEvent&)> on_window_event;
  std::function<void(AppHandle&)> before_restart;
  // No web data is kept: storage, caches and cookies live in memory only.
  bool ephemeral = false;
};

struct RevealRequest;

struct WindowEntry {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkCssProvider* background = nullptr;  // owned by the window's style context
  GtkWidget* layout = nullptr;           // the menu bar above the web view
  GtkWidget* menu_bar = nullptr;         // nothing until the program sets a menu
  // Event name -> listener ids the page registered.
  std::map<std::string, std::set<long long>> listeners;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  // Shown already as far as callers are concerned: the reveal waits for the page's background.
  bool reveal_pending = false;
  bool reveal_focus = false;
  // A reveal asked for before the page's first document was committed waits here for it.
  std::shared_ptr<RevealRequest> reveal_request;
  bool page_committed = false;
  // Keys its page leaves unhandled run the menu's program items too (see WindowConfig).
  bool menu_keys = false;
  SavedWindowState geometry;
};

class GtkShell final : public App, public AppHandle {
 public:
  GtkShell(Registrations registrations, Context context, bool automation);
  ~GtkShell() override;

  // Creates the web context, schemes and services; the error is the shell's text.
  base::Status initialise();

  // App
  AppHandle& handle() override { return *this; }
  int run(std::function<void(AppHandle&, RunEvent&)> on_run_event) override;

  // AppHandle
  std::vector<std::string> window_labels() const override;
  bool window_exists(std::string_view label) const override;
  base::Status create_window(const WindowConfig& config) override;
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
  std::optional<WindowFrame> window_outer_frame(std::string_view label) const override;
  bool composite_in_gl(std::string_view label) override;
  void emit(std::string_view event, const base::json::Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const base::json::Json& payload) override;
  bool is_listening(std::string_view label, std::string_view event) const override;
  base::Status set_menu(const menu::MenuBar& bar) override;
  void pick_file(std::string filter_name, std::vector<std::string> extensions,
                 std::function<void(std::optional<std::string>)> done) override;
  base::Status show_in_file_manager(const std::filesystem::path& item) override;
  std::filesystem::path app_data_dir() const override;
  std::filesystem::path app_log_dir() const override;
  void run_on_main(std::function<void()> work) override;
  bool on_main_thread() const override;
  void exit(int code) override;
  const StateRegistry& states() const override { return registrations_.states; }
  PrintBridge* print_bridge() override { return &print_bridge_; }

  // Runs work on the main thread and waits for its value; when the loop is gone the work is
  // dropped and the fallback is returned.
  template <class T>
  T on_main(std::function<T()> work, T fallback) const {
    if (on_main_thread()) return work();
    if (!loop_alive_.load()) return fallback;
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto done = std::make_shared<std::atomic<bool>>(false);
    post_to_main(
        [promise, work = std::move(work), done] {
          if (!done->exchange(true)) promise->set_value(work());
        },
        [promise, done, fallback] {
          if (!done->exchange(true)) promise->set_value(fallback);
        });
    // The loop may end before it gets to the work; do not wait for it then.
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (!loop_alive_.load()) return fallback;
    }
    return future.get();
  }

  // Main-thread internals used by the schemes and services.
  WindowEntry* find_window(std::string_view label);
  const WindowEntry* find_window(std::string_view label) const;
  WindowEntry* window_of_view(WebKitWebView* view);
  const Context& context() const { return context_; }
  const Registrations& registrations() const { return registrations_; }
  // The built-in services, then the program's, in the order they were registered.
  const std::vector<std::unique_ptr<Service>>& services() const { return services_; }
  bool automation() const { return automation_; }
  // Where a request is handed over, or the text it is refused with, before its body is read.
  base::Result<ipc::Delivery> accept_command(const ipc::InvokeRequest& request) const;
  // Hands an accepted request over: service commands on the main thread, program commands on
  // the thread their delivery allows.
  void dispatch_invoke(ipc::InvokeRequest& request);
  void request_restart();
  // Runs the before-restart hook off the main thread, then restarts; a second request while the
  // first is being prepared is ignored.
  void restart_when_prepared();
  // Sends an event to one window's page when it listens for it.
  void deliver_event(WindowEntry& window, std::string_view event, const base::json::Json& payload);
  std::string page_uri(std::string_view page) const;
  // A standard menu item activated in this window.
  void run_standard_item(const std::string& label, menu::Standard item);
  // A key the window's page left unhandled runs the standard item that shows it (Quit, Full
  // Screen), and in a window built with `menu_keys` also the program's item; true when one did.
  bool run_menu_key(const std::string& label, const GdkEventKey& key);
  // New key texts beside the program's items, in every window's menu bar.
  base::Status set_menu_key_texts(const std::vector<menu::KeyTextChange>& changes);
  // The light or dark variant of the toolkit's theme, for the menu bars and dialogs of every
  // window (the pages' appearance is the application's); nothing: the system's own.
  void set_dark_appearance(std::optional<bool> dark);
  // Closes every window in turn through its close flow (see QuitSequence).
  void begin_quit();
  // The page of this window keeps it open after a close request.
  void window_kept_open(const std::string& label);
  // What the window's close button does: the page decides when it listens, else the window goes.
  void request_close(WindowEntry& window);
  // The browser name WebDriver sessions ask for.
  std::string automation_name() const { return context_.package.crate_name; }
  WebKitWebView* view_for_automation_session() { return view_for_automation(); }

 private:
  friend struct WindowSignals;
  void post_to_main(std::function<void()> work, std::function<void()> dropped = {}) const;
  base::Status create_window_on_main(const WindowConfig& config);
  WindowEntry& add_window_entry(const WindowConfig& config, GtkWidget* window, WebKitWebView* view);
  void connect_window_signals(const WindowEntry& window);
  void on_window_destroyed(const std::string& label);
  void notify_window_event(const std::string& label, WindowEvent::Kind kind);
  // Shows (and with focus, presents) a window, first giving it the page's background.
  void reveal_window(WindowEntry& window, bool focus);
  // The window's page has a new document; a reveal waiting for it asks it for its background.
  void page_committed(WindowEntry& window);
  void remember_geometry(WindowEntry& window);
  void save_window_states();
  void handle_loop_ready();
  void finish_exit(int code);
  void deliver_run_event(RunEvent& event);
  WebKitWebView* view_for_automation();

  Registrations registrations_;
  Context context_;
  bool automation_;
  std::thread::id main_thread_;
  std::atomic<bool> loop_alive_{true};
  GPtr<WebKitWebContext> web_context_;
  std::vector<std::unique_ptr<Service>> services_;
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows_;
  std::unique_ptr<WindowStateStore> window_states_;
  std::function<void(AppHandle&, RunEvent&)> on_run_event_;
  std::optional<int> exit_code_;
  bool restart_requested_ = false;
  std::atomic<bool> restart_preparing_{false};
  bool exiting_ = false;
  std::unique_ptr<LastWindowExit> last_window_exit_;
  std::string bridge_script_;
  // Probed once off the main thread at start; the first window waits for it.
  std::shared_future<bool> software_compositing_;
  GtkPrintBridge print_bridge_{*this};
  std::optional<menu::MenuBar> menu_;
  // The toolkit's dark-variant setting before a page first chose one.
  std::optional<bool> system_prefers_dark_;
  QuitSequence quit_;
  void ask_to_close(std::optional<std::string> label);
  void attach_menu_bar(WindowEntry& window);
};

// The window's menu bar: labels with their key texts, no accelerators.
GtkWidget* build_menu_bar(GtkShell& shell, const std::string& label, const menu::MenuBar& bar);
// Blocks on the session bus; call it off the main thread.
base::Status show_item_in_file_manager(const std::filesystem::path& item);

void paint_background(GtkWidget* window, WebKitWebView* view, GtkCssProvider* provider, const GdkRGBA& color);

// The page script the shell injects, with this window's settings.
std::string bridge_script_for(std::string_view label, std::string_view version, bool opener_links,
                              bool software_compositing = false,
                              const base::json::Json& answered_commands = base::json::Json::object());

// True when every graphics device listed is a software renderer, or none is: web views then
// composite on the CPU, where a blurred backdrop costs much of every frame. Each entry is one
// device's EGL extension list.
bool software_rendering_only(const std::vector<std::string>& device_extensions);
// Asks EGL for the devices without opening a display.
bool probe_software_compositing();

void register_schemes(GtkShell& shell, WebKitWebContext* context);
void register_automation(GtkShell& shell, WebKitWebContext* context);
// Answers an allowed "plugin:" command with the service that provides it.
void dispatch_service_command(GtkShell& shell, ipc::InvokeRequest& request);

}  // namespace fennowick_lib::platform::gtk
