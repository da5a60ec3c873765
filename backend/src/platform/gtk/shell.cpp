/*
 * Runs the application on the GTK main loop, from the web context and services through the windows
 * to the end or restart of the process. initialise comes first and must succeed; run then starts
 * the loop, creates the configured windows and returns once the loop has quit. The window map
 * belongs to the main thread: other threads queue work with post_to_main or ask for a result
 * through on_main. Page commands pass accept_command, which decides whether and where they run,
 * and then dispatch_invoke. An exit passes through finish_exit, which stores the code that run
 * returns, unless a restart was requested.
 */
#include "platform/gtk/shell.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/gtk/services/service_table.hpp"
#include "platform/log.hpp"
#include "platform/permissions.hpp"
#include "platform/process_info.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

constexpr std::string_view kGtkShellLog = "fennowick_lib::platform::gtk";

// One piece of work queued for the main loop. The flag lets the destroy callback tell work that
// was done from work discarded with its source, so dropped is called only for the latter.
struct MainWork {
  std::function<void()> work;
  std::function<void()> dropped;
  bool ran = false;
};

gboolean run_main_work(gpointer data) {
  auto* item = static_cast<MainWork*>(data);
  item->ran = true;
  item->work();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, whether or not it ran, so the item is freed here and
// not in run_main_work.
void destroy_main_work(gpointer data) {
  auto* item = static_cast<MainWork*>(data);
  if (!item->ran && item->dropped) item->dropped();
  delete item;
}

}  // namespace

// The constructing thread is recorded as the main thread, so the shell must be built on the thread
// that later calls run.
GtkShell::GtkShell(Registrations registrations, Context context, bool automation)
    : registrations_(std::move(registrations)),
      context_(std::move(context)),
      automation_(automation),
      main_thread_(std::this_thread::get_id()) {
  // The last hook calls finish_exit rather than exit, so ending this way delivers no ExitRequested
  // event from here.
  last_window_exit_ = std::make_unique<LastWindowExit>(
      registrations_.instance.get(),
      LastWindowExit::Hooks{[this](std::function<void()> work) { post_to_main(std::move(work)); },
                            [this] { return !windows_.empty(); }, [this] { finish_exit(0); }});
}

GtkShell::~GtkShell() = default;

std::filesystem::path GtkShell::app_data_dir() const {
  return std::filesystem::path(g_get_user_data_dir()) / context_.config.identifier;
}

std::filesystem::path GtkShell::app_log_dir() const {
  return std::filesystem::path(g_get_user_state_dir()) / context_.config.identifier;
}

bool GtkShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// The work is queued even when the caller is on the main thread, so it never runs inside the call.
// Default priority puts it ahead of ordinary idle work such as redrawing.
void GtkShell::post_to_main(std::function<void()> work, std::function<void()> dropped) const {
  auto* item = new MainWork{std::move(work), std::move(dropped)};
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_work, item, destroy_main_work);
}

void GtkShell::run_on_main(std::function<void()> work) { post_to_main(std::move(work)); }

std::string GtkShell::page_uri(std::string_view page) const {
  if (page == "index.html") return "fennowick://localhost/";
  std::string path(page);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  return "fennowick://localhost/" + path;
}

base::Status GtkShell::initialise() {
  // The probe runs on its own thread while startup goes on; the shared future lets its result be
  // read more than once.
  software_compositing_ = std::async(std::launch::async, probe_software_compositing).share();
  std::filesystem::path data_dir = app_data_dir();
  std::filesystem::path cache_dir = std::filesystem::path(g_get_user_cache_dir()) / context_.config.identifier;
  // An ephemeral shell keeps its website data in memory; otherwise data and cache go to "webview"
  // folders under the application's own directories.
  auto data_manager =
      registrations_.ephemeral
          ? adopt(webkit_website_data_manager_new_ephemeral())
          : adopt(webkit_website_data_manager_new("base-data-directory", (data_dir / "webview").c_str(),
                                                  "base-cache-directory", (cache_dir / "webview").c_str(), nullptr));
  web_context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // The document viewer's model has no memory cache: every module a page preloads was fetched
  // and read a second time when imported.
  webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  // The schemes are registered on the context before handle_loop_ready creates windows that load
  // pages from it.
  register_schemes(*this, web_context_.get());
  if (automation_) register_automation(*this, web_context_.get());

  const auto& icon = context_.default_icon;
  if (icon.width > 0 && !icon.rgba.empty()) {
    // The bytes are not copied: the pixels stay in context_, which must keep them unchanged while
    // the icon is in use.
    GBytesPtr pixels(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    // Four bytes a pixel, eight bits a channel with alpha, and rows without padding: an icon 32
    // pixels wide has rows of 128 bytes.
    auto pixbuf =
        adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                        static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    gtk_window_set_default_icon(pixbuf.get());
  }

  // Without this registration the store stays null and save_window_states does nothing.
  if (registrations_.window_state) {
    window_states_ = std::make_unique<WindowStateStore>(data_dir / ".window-state.json");
  }
  // Built-in services come before the application's own, so they win in dispatch_service_command
  // when names are equal.
  services_ = builtin_services(*this, registrations_);
  for (auto& service : registrations_.services) services_.push_back(std::move(service));
  // The moved-from pointers left in the registrations are null, so they are dropped.
  registrations_.services.clear();
  // Each service is configured and set up before the next one starts, so a setup cannot count on
  // services further down the list. The first failure ends startup.
  for (auto& service : services_) {
    if (auto status = service->configure(context_); !status) {
      return base::fail("service " + service->name() + " failed to start: " + status.error());
    }
    if (auto status = service->setup(*this); !status) {
      return base::fail("service " + service->name() + " failed to start: " + status.error());
    }
  }
  return {};
}

void GtkShell::deliver_run_event(RunEvent& event) {
  if (on_run_event_) on_run_event_(*this, event);
}

// The windows are created before the application's setup, so setup can find them, and Ready comes
// after both. A failed window or setup is logged and the rest still goes on.
void GtkShell::handle_loop_ready() {
  for (const auto& window : context_.config.windows) {
    if (auto status = create_window_on_main(window); !status) {
      log::error(kGtkShellLog, "Could not create the window {}: {}", window.label, status.error());
    }
  }
  if (registrations_.setup) {
    if (auto status = registrations_.setup(*this); !status) {
      log::error(kGtkShellLog, "Setup failed: {}", status.error());
    }
  }
  RunEvent ready = run_event::Ready{};
  deliver_run_event(ready);
}

int GtkShell::run(std::function<void(AppHandle&, RunEvent&)> on_run_event) {
  on_run_event_ = std::move(on_run_event);
  loop_alive_ = true;
  // High priority puts this ahead of work already queued by post_to_main, so that work finds the
  // configured windows created.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        static_cast<GtkShell*>(data)->handle_loop_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // GLib calls these handlers from the main loop, not inside the signal, so exit may do ordinary
  // work. The source is kept because the application may prevent one exit, and a later signal must
  // be able to ask again.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          static_cast<GtkShell*>(data)->exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  gtk_main();
  loop_alive_ = false;
  RunEvent ended = run_event::Exit{};
  deliver_run_event(ended);
  // The code is unset if the loop was quit without finish_exit; that counts as 0.
  int code = exit_code_.value_or(0);
  // The next instance may start from here on.
  if (registrations_.instance) registrations_.instance->release();
  if (restart_requested_) {
    // A successful exec runs no destructors or exit handlers, so the log is flushed beforehand.
    log::flush();
    std::vector<std::string> args = process_arguments();
    // execv wants an array that ends in null. The pointers lead into args, which must stay alive
    // and unchanged until the call.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The program's path, not /proc/self/exe: after an update that names the replaced file.
    std::string program = executable_path();
    ::execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv.data());
    // execv returns only when it failed, so this point means no restart took place.
    std::perror("restart failed");
    return 1;
  }
  return code;
}

// From another thread this only queues the exit and returns. On the main thread the application is
// asked first: setting prevented in the event cancels the exit and leaves the loop running, and a
// later call asks again.
void GtkShell::exit(int code) {
  if (!on_main_thread()) {
    post_to_main([this, code] { exit(code); });
    return;
  }
  // The first exit to go through keeps its code: exit(3) followed by exit(0) ends with 3.
  if (exiting_) return;
  RunEvent request = run_event::ExitRequested{code};
  deliver_run_event(request);
  if (std::get<run_event::ExitRequested>(request).prevented) return;
  finish_exit(code);
}

void GtkShell::request_restart() {
  restart_requested_ = true;
  exit(0);
}

void GtkShell::restart_when_prepared() {
  // exchange reads and sets the flag in one step, so of several calls, even from different
  // threads, only the first goes on.
  if (restart_preparing_.exchange(true)) return;
  if (!registrations_.before_restart) {
    run_on_main([this] { request_restart(); });
    return;
  }
  // The shell lives until the process ends, so the thread may keep it.
  std::thread([this] {
    // The hook runs on this thread, which keeps the main loop free meanwhile. The restart itself
    // goes back to the main thread, where the loop is quit.
    registrations_.before_restart(*this);
    run_on_main([this] { request_restart(); });
  }).detach();
}

void GtkShell::finish_exit(int code) {
  // Checked here as well as in exit, because the last-window hook comes straight to this method.
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  // Saved before the loop is told to quit, while the open windows can still be asked for their
  // geometry.
  save_window_states();
  gtk_main_quit();
}

// Each open window's geometry is taken into the store, then the store is written once. A failed
// write is only logged, so it cannot hold up the exit.
void GtkShell::save_window_states() {
  if (!window_states_) return;
  for (auto& [label, window] : windows_) remember_geometry(*window);
  if (auto status = window_states_->save(); !status) {
    log::warn(kGtkShellLog, "Could not save the window state: {}", status.error());
  }
}

// Main thread only, and null for an unknown label. Work that runs later should keep the label and
// look it up again, as the page's destroy command does, since the window may be gone by then.
WindowEntry* GtkShell::find_window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

const WindowEntry* GtkShell::find_window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// Compares view pointers window by window; a view that belongs to no window gives null.
WindowEntry* GtkShell::window_of_view(WebKitWebView* view) {
  for (auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

// The empty list is what on_main gives back when the work cannot be run.
std::vector<std::string> GtkShell::window_labels() const {
  return on_main<std::vector<std::string>>(
      [this] {
        std::vector<std::string> labels;
        for (const auto& [label, window] : windows_) labels.push_back(label);
        return labels;
      },
      {});
}

bool GtkShell::window_exists(std::string_view label) const {
  std::string key(label);
  return on_main<bool>([this, key] { return find_window(key) != nullptr; }, false);
}

// The config is copied into the work, and the failure given as fallback is the answer when the
// main loop can no longer take it.
base::Status GtkShell::create_window(const WindowConfig& config) {
  return on_main<base::Status>([this, config] { return create_window_on_main(config); },
                               base::fail("the application is shutting down"));
}

namespace {

// Runs the action on the main thread if the window exists. True means only that the window was
// found, not that the action had its effect; false covers an unknown label and work that could not
// run.
template <class Action>
bool with_window(GtkShell& shell, std::string_view label, Action action) {
  std::string key(label);
  return shell.on_main<bool>(
      [&shell, key, action] {
        WindowEntry* window = shell.find_window(key);
        if (window == nullptr) return false;
        action(*window);
        return true;
      },
      false);
}

// Nullopt keeps "no answer" apart from false: the window is unknown or the main thread could not
// be asked, while false means the window exists and is not in that state.
template <class Query>
std::optional<bool> query_window(const GtkShell& shell, std::string_view label, Query query) {
  std::string key(label);
  return shell.on_main<std::optional<bool>>(
      [&shell, key, query]() -> std::optional<bool> {
        const WindowEntry* window = shell.find_window(key);
        if (window == nullptr) return std::nullopt;
        return query(*window);
      },
      std::nullopt);
}

}  // namespace

bool GtkShell::show_window(std::string_view label) {
  return with_window(*this, label, [this](WindowEntry& window) { reveal_window(window, false); });
}

bool GtkShell::hide_window(std::string_view label) {
  return with_window(*this, label, [](WindowEntry& window) { gtk_widget_hide(window.window); });
}

bool GtkShell::focus_window(std::string_view label) {
  return with_window(*this, label, [this](WindowEntry& window) {
    // Presenting would also un-minimise it; a minimised window comes back only when asked to.
    if (!window.minimized) reveal_window(window, true);
  });
}

bool GtkShell::unminimize_window(std::string_view label) {
  return with_window(*this, label, [](WindowEntry& window) {
    gtk_window_deiconify(GTK_WINDOW(window.window));
    // The window manager reports the new state later; a focus right after must not wait for it.
    window.minimized = false;
  });
}

bool GtkShell::destroy_window(std::string_view label) {
  return with_window(*this, label, [](WindowEntry& window) { gtk_widget_destroy(window.window); });
}

bool GtkShell::set_window_title(std::string_view label, std::string_view title) {
  std::string text(title);
  return with_window(*this, label,
                     [text](WindowEntry& window) { gtk_window_set_title(GTK_WINDOW(window.window), text.c_str()); });
}

std::optional<bool> GtkShell::is_window_visible(std::string_view label) const {
  return query_window(*this, label, [](const WindowEntry& window) {
    // A window whose reveal is still pending counts as visible, so a caller asking right after
    // showing it is not told otherwise.
    return window.reveal_pending || gtk_widget_get_visible(window.window) != 0;
  });
}

std::optional<bool> GtkShell::is_window_minimized(std::string_view label) const {
  return query_window(*this, label, [](const WindowEntry& window) { return window.minimized; });
}

std::optional<bool> GtkShell::is_window_focused(std::string_view label) const {
  return query_window(*this, label, [](const WindowEntry& window) {
    // Either sign of focus is enough: the state kept in the entry or GTK's own view of the active
    // window.
    return window.focused || gtk_window_is_active(GTK_WINDOW(window.window)) != 0;
  });
}

std::optional<bool> GtkShell::is_window_fullscreen(std::string_view label) const {
  return query_window(*this, label, [](const WindowEntry& window) { return window.fullscreen; });
}

std::optional<WindowFrame> GtkShell::window_outer_frame(std::string_view label) const {
  std::string key(label);
  return on_main<std::optional<WindowFrame>>(
      [this, key]() -> std::optional<WindowFrame> {
        const WindowEntry* window = find_window(key);
        if (window == nullptr) return std::nullopt;
        GdkWindow* native = gtk_widget_get_window(window->window);
        // A window has no native counterpart until it is realised, so there is no frame to report
        // yet.
        if (native == nullptr) return std::nullopt;
        GdkRectangle frame{};
        gdk_window_get_frame_extents(native, &frame);
        // GDK counts in application pixels; the pointer positions pages send are device pixels.
        double scale = gdk_window_get_scale_factor(native);
        // At a scale of 2, a frame at x 100 with width 800 is reported as 200 and 1600. The
        // extents include the window manager's border and title bar.
        return WindowFrame{frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
      },
      std::nullopt);
}

bool GtkShell::composite_in_gl(std::string_view label) {
  return with_window(*this, label, [](WindowEntry& window) {
    // WebKitGTK takes a new policy into the live page; once composited in GL it stays so.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  });
}

// Nothing is run in a page that has no listener for the event, which spares it a script for each
// one emitted.
void GtkShell::deliver_event(WindowEntry& window, std::string_view event, const base::json::Json& payload) {
  auto found = window.listeners.find(std::string(event));
  if (found == window.listeners.end() || found->second.empty()) return;
  // The guard before the call makes the script do nothing in a page where the internals object
  // does not exist. The name and payload go in as JSON text, which keeps quotes in them from
  // ending the script's strings. Invalid UTF-8 in the payload is replaced, where the default
  // handling would throw.
  std::string script = "window.__FENNOWICK_INTERNALS__ && window.__FENNOWICK_INTERNALS__.dispatch_event(" +
                       base::json::Json(std::string(event)).dump() + "," +
                       payload.dump(-1, ' ', false, base::json::Json::error_handler_t::replace) + ");";
  // No callback is given, so a script error in the page is not reported back here.
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Delivery happens in a later turn of the loop, even for a caller on the main thread, so the
// arguments are copied. The windows are those open at that time, not at the time of the call.
void GtkShell::emit(std::string_view event, const base::json::Json& payload) {
  post_to_main([this, event = std::string(event), payload] {
    for (auto& [label, window] : windows_) deliver_event(*window, event, payload);
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const base::json::Json& payload) {
  post_to_main([this, label = std::string(label), event = std::string(event), payload] {
    // A window closed since the call simply misses the event.
    if (WindowEntry* window = find_window(label)) deliver_event(*window, event, payload);
  });
}

bool GtkShell::is_listening(std::string_view label, std::string_view event) const {
  return on_main<bool>(
      [this, label = std::string(label), event = std::string(event)] {
        const WindowEntry* window = find_window(label);
        if (window == nullptr) return false;
        auto found = window->listeners.find(event);
        return found != window->listeners.end() && !found->second.empty();
      },
      false);
}

namespace {

bool is_service_command(std::string_view command) { return command.starts_with("plugin:"); }

}  // namespace

// The first half of a command's way: it says on which side the command runs, or why it is refused.
// Service commands go to the main thread because their functions use GTK and the window entries
// directly.
base::Result<ipc::Delivery> GtkShell::accept_command(const ipc::InvokeRequest& request) const {
  if (is_service_command(request.command)) {
    // The page is one of the application's own; the table decides by the window.
    if (auto allowed =
            permissions::check_service_command(context_.permissions, request.command, request.window_label, true);
        !allowed) {
      return std::move(allowed).take_error();
    }
    return ipc::Delivery::MainThread;
  }
  // Without a delivery function no application command is known, so each is refused as not found.
  auto delivery =
      registrations_.command_delivery ? registrations_.command_delivery(request.command) : ipc::Delivery::Unknown;
  if (delivery == ipc::Delivery::Unknown) return base::fail("Command " + request.command + " not found");
  return delivery;
}

void GtkShell::dispatch_invoke(ipc::InvokeRequest& request) {
  if (is_service_command(request.command)) return dispatch_service_command(*this, request);
  // The handler returns whether it took the request. If it did not, the request is still
  // unanswered and is rejected below, so the page is not left waiting.
  if (registrations_.invoke_handler && registrations_.invoke_handler(*this, request)) return;
  request.responder->reject(base::json::Json("Command " + request.command + " not found"));
}

// Tries the window "main", then the first open window in the map's order, then creates the
// configured windows in turn until one gives a view. It uses the window map directly, so it
// belongs on the main thread, and null means none could be had.
WebKitWebView* GtkShell::view_for_automation() {
  for (const char* label : {"main"}) {
    if (WindowEntry* window = find_window(label)) return window->view;
  }
  if (!windows_.empty()) return windows_.begin()->second->view;
  for (const auto& config : context_.config.windows) {
    // A configured window that cannot be created is passed over for the next one.
    if (create_window_on_main(config)) {
      if (WindowEntry* window = find_window(config.label)) return window->view;
    }
  }
  return nullptr;
}

}  // namespace fennowick_lib::platform::gtk
