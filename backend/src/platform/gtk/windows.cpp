// Native windows, each holding one web view, addressed by label.

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "base/json/value.hpp"
#include "platform/gtk/shell.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::embedded {
extern const std::string_view page_bridge_js;
}

namespace fennowick_lib::platform::gtk {

namespace {

constexpr std::string_view kGtkWindowsLog = "fennowick_lib::platform::gtk";
constexpr std::string_view kCloseRequested = "shell://close-requested";
constexpr std::string_view kResized = "shell://resized";
constexpr std::string_view kFocusChanged = "shell://focus-changed";

struct SignalContext {
  GtkShell* shell;
  std::string label;
};

void free_signal_context(gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }

template <class Callback>
void connect(gpointer instance, const char* signal, Callback callback, GtkShell* shell, const std::string& label) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new SignalContext{shell, label}, free_signal_context,
                        GConnectFlags(0));
}

// Whether the window's web view draws on the CPU rather than composite in GL.
bool draws_on_cpu(const WindowConfig& config, bool software_rendering) {
  // A page drawn off the screen is only printed: compositing it in GL slows its start and its
  // print and shows nothing more. A software GL costs each shown window memory and time too.
  return config.offscreen || (config.compositing == Compositing::CpuWithoutGpu && software_rendering);
}

}  // namespace

std::string bridge_script_for(std::string_view label, std::string_view version, bool opener_links,
                              bool software_compositing, const base::json::Json& answered_commands) {
  base::json::Json config = {{"label", label},
                             {"version", version},
                             {"opener_links", opener_links},
                             {"software_compositing", software_compositing}};
  if (answered_commands.is_object() && !answered_commands.empty()) config["answered"] = answered_commands;
  std::string script(embedded::page_bridge_js);
  const std::string marker = "/*@SHELL_CONFIG@*/";
  auto position = script.find(marker);
  std::string assignment =
      "window.__fennowick_shell_config = " + config.dump(-1, ' ', false, base::json::Json::error_handler_t::replace) +
      ";";
  if (position != std::string::npos) {
    script.replace(position, marker.size(), assignment);
  } else {
    script = assignment + "\n" + script;
  }
  return script;
}

// Signal handlers live in one struct so they can reach the shell's private members.
struct WindowSignals {
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    WindowEntry* window = context->shell->find_window(context->label);
    if (window == nullptr) return FALSE;
    context->shell->request_close(*window);
    return TRUE;
  }

  // Runs only for a key the page left unhandled: WebKit hands such keys back to the view.
  static gboolean on_key_after(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    return context->shell->run_menu_key(context->label, *event) ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    context->shell->on_window_destroyed(context->label);
  }

  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    WindowEntry* window = context->shell->find_window(context->label);
    if (window == nullptr) return FALSE;
    bool focused = event->in != 0;
    if (window->focused == focused) return FALSE;
    window->focused = focused;
    context->shell->deliver_event(*window, kFocusChanged, focused);
    context->shell->notify_window_event(context->label,
                                        focused ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused);
    return FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    WindowEntry* window = context->shell->find_window(context->label);
    if (window == nullptr) return FALSE;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(window->window), &width, &height);
    gtk_window_get_position(GTK_WINDOW(window->window), &x, &y);
    bool resized = width != window->geometry.width || height != window->geometry.height;
    bool moved = !window->geometry.x || *window->geometry.x != x || *window->geometry.y != y;
    if (!window->maximized && !window->fullscreen) {
      window->geometry.width = width;
      window->geometry.height = height;
      window->geometry.x = x;
      window->geometry.y = y;
    }
    if (resized) {
      context->shell->deliver_event(*window, kResized, {{"width", width}, {"height", height}});
      context->shell->notify_window_event(context->label, WindowEvent::Kind::Resized);
    }
    if (moved) context->shell->notify_window_event(context->label, WindowEvent::Kind::Moved);
    return FALSE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    WindowEntry* window = context->shell->find_window(context->label);
    if (window == nullptr) return FALSE;
    auto state = event->new_window_state;
    bool was_fullscreen = window->fullscreen;
    window->maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    window->fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    window->minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (was_fullscreen != window->fullscreen) {
      int width = 0, height = 0;
      gtk_window_get_size(GTK_WINDOW(window->window), &width, &height);
      context->shell->deliver_event(*window, kResized, {{"width", width}, {"height", height}});
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (WindowEntry* window = context->shell->find_window(context->label)) {
      // A new document starts with no listeners of its own.
      window->listeners.clear();
      context->shell->page_committed(*window);
    }
    context->shell->notify_window_event(context->label, WindowEvent::Kind::PageEnded);
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    if (WindowEntry* window = context->shell->find_window(context->label)) gtk_widget_destroy(window->window);
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // pages open no windows of their own
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      std::string_view uri = webkit_uri_request_get_uri(request);
      // The page stays on the application's own origin.
      if (uri.rfind("fennowick://localhost/", 0) != 0 && uri != "about:blank") {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static gboolean on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* context = static_cast<SignalContext*>(data);
    log::error(kGtkWindowsLog, "The web process of window {} ended ({})", context->label,
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
    // A dead page answers no close request: the close button must close the window again.
    if (WindowEntry* window = context->shell->find_window(context->label)) window->listeners.clear();
    context->shell->notify_window_event(context->label, WindowEvent::Kind::PageEnded);
    return FALSE;
  }
};

void paint_background(GtkWidget* window, WebKitWebView* view, GtkCssProvider* provider, const GdkRGBA& color) {
  webkit_web_view_set_background_color(view, &color);
  GCharPtr text(gdk_rgba_to_string(&color));
  std::string css = fmt::format("window {{ background-color: {}; }}", text.get());
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  (void)window;
}

// A window waits this long at most for its page's background before it is shown as it is.
constexpr guint kPageBackgroundWaitMs = 5000;

struct RevealRequest {
  GtkShell* shell;
  std::string label;
  bool done = false;
};

namespace {

// What a page shows before its first frame: its background, and whether it is dark.
struct PageLook {
  GdkRGBA background{};
  // Whether the page chose a scheme of its own against the system's (see set_dark_appearance).
  bool own_scheme = false;
  bool dark = false;
};

void finish_reveal(const std::shared_ptr<RevealRequest>& request, const PageLook* look) {
  if (request->done) return;
  request->done = true;
  WindowEntry* window = request->shell->find_window(request->label);
  if (window == nullptr || !window->reveal_pending) return;
  window->reveal_pending = false;
  window->reveal_request.reset();
  if (look != nullptr && look->background.alpha > 0) {
    paint_background(window->window, window->view, window->background, look->background);
  }
  // The system scheme a page reads is the toolkit's, which an earlier window may have chosen
  // already: a page that agrees with it changes nothing.
  if (look != nullptr && look->own_scheme) request->shell->set_dark_appearance(look->dark);
  if (window->reveal_focus) {
    gtk_window_present_with_time(GTK_WINDOW(window->window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
  } else {
    // Shown without taking the focus from the window the user is in.
    gboolean focus_on_map = gtk_window_get_focus_on_map(GTK_WINDOW(window->window));
    gtk_window_set_focus_on_map(GTK_WINDOW(window->window), FALSE);
    gtk_widget_show(window->window);
    gtk_window_set_focus_on_map(GTK_WINDOW(window->window), focus_on_map);
  }
}

// The page's background and colour scheme once its document has been read to the end, so that
// the scripts in its head (which may paint it from a cache) have run: a window revealed while its
// page is still loading would otherwise take the look of a page not yet styled.
void ask_page_background(WebKitWebView* view, const std::shared_ptr<RevealRequest>& request) {
  static const char* body =
      "const look = () => getComputedStyle(document.documentElement).backgroundColor + '|' +"
      " (document.documentElement.getAttribute('data-color-scheme') ?? '') + '|' +"
      " (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');"
      "if (document.readyState !== 'loading') return look();"
      "return new Promise((resolve) => document.addEventListener('readystatechange', () => resolve(look()), "
      "{ once: true }));";
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<RevealRequest>> request(static_cast<std::shared_ptr<RevealRequest>*>(data));
        PageLook look;
        bool parsed = false;
        auto value =
            adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        if (value && jsc_value_is_string(value.get())) {
          GCharPtr text(jsc_value_to_string(value.get()));
          // "<background>|<page scheme>|<system scheme>"
          std::string answer(text.get());
          auto second = answer.rfind('|');
          auto first = second == std::string::npos || second == 0 ? std::string::npos : answer.rfind('|', second - 1);
          parsed = first != std::string::npos && gdk_rgba_parse(&look.background, answer.substr(0, first).c_str());
          if (parsed) {
            std::string scheme = answer.substr(first + 1, second - first - 1);
            look.own_scheme = (scheme == "dark" || scheme == "light") && scheme != answer.substr(second + 1);
            look.dark = scheme == "dark";
          }
        }
        finish_reveal(*request, parsed ? &look : nullptr);
      },
      new std::shared_ptr<RevealRequest>(request));
}

}  // namespace

void GtkShell::reveal_window(WindowEntry& window, bool focus) {
  if (gtk_widget_get_visible(window.window)) {
    if (focus) {
      gtk_window_present_with_time(GTK_WINDOW(window.window), GDK_CURRENT_TIME);
      gtk_widget_grab_focus(GTK_WIDGET(window.view));
    }
    return;
  }
  if (window.reveal_pending) {
    window.reveal_focus = window.reveal_focus || focus;
    return;
  }
  window.reveal_pending = true;
  window.reveal_focus = focus;
  // Until the page paints its first frame after mapping, the window shows the web view's own
  // background; take the page's, so a dark page never flashes the light default. Before its
  // document is committed a script would run in the empty one before it: asked at the commit.
  auto request = std::make_shared<RevealRequest>(RevealRequest{this, window.label});
  if (window.page_committed)
    ask_page_background(window.view, request);
  else
    window.reveal_request = request;
  // A page that does not answer (a busy machine may hold it for seconds while it starts) is
  // shown as it is.
  auto* fallback = new std::shared_ptr<RevealRequest>(request);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPageBackgroundWaitMs,
      [](gpointer data) -> gboolean {
        finish_reveal(*static_cast<std::shared_ptr<RevealRequest>*>(data), nullptr);
        return G_SOURCE_REMOVE;
      },
      fallback, [](gpointer data) { delete static_cast<std::shared_ptr<RevealRequest>*>(data); });
}

void GtkShell::page_committed(WindowEntry& window) {
  window.page_committed = true;
  if (window.reveal_request) ask_page_background(window.view, std::exchange(window.reveal_request, nullptr));
}

namespace {

// The native window: its title, size and place (the saved ones before the configured ones) and
// the class window managers know it by.
GtkWidget* build_native_window(const WindowConfig& config, const std::optional<SavedWindowState>& saved,
                               const std::string& product_name) {
  // GTK keeps its toplevels itself.
  GtkWidget* window = config.offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* native = GTK_WINDOW(window);
  gtk_window_set_title(native, config.title.c_str());
  gtk_window_set_resizable(native, config.resizable);
  gtk_window_set_focus_on_map(native, config.focused);
  // Deprecated in GTK 3, yet still what X11 window managers and desktop files match on.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(native, "fennowick", product_name.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS

  int width = saved ? saved->width : static_cast<int>(config.width);
  int height = saved ? saved->height : static_cast<int>(config.height);
  gtk_window_set_default_size(native, width, height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_width);
    geometry.min_height = static_cast<int>(config.min_height);
    gtk_window_set_geometry_hints(native, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (saved && saved->x && saved->y) {
    gtk_window_move(native, *saved->x, *saved->y);
  } else if (config.position) {
    gtk_window_move(native, static_cast<int>(config.position->x), static_cast<int>(config.position->y));
  } else if (config.center) {
    gtk_window_set_position(native, GTK_WIN_POS_CENTER);
  }
  if (saved && saved->maximized) gtk_window_maximize(native);
  if (saved && saved->fullscreen) gtk_window_fullscreen(native);
  return window;
}

// The web view of one window, with the page bridge injected before any page script.
WebKitWebView* build_web_view(WebKitWebContext* context, const std::string& bridge, bool automation, bool on_cpu) {
  auto content = adopt(webkit_user_content_manager_new());
  GPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), automation || g_getenv("FENNOWICK_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  if (on_cpu)
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                      content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                      automation ? TRUE : FALSE, nullptr));
}

}  // namespace

WindowEntry& GtkShell::add_window_entry(const WindowConfig& config, GtkWidget* window, WebKitWebView* view) {
  auto background = adopt(gtk_css_provider_new());
  // The style context keeps the provider as long as the window lives.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(background.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (config.background) {
    GdkRGBA color{config.background->red / 255.0, config.background->green / 255.0, config.background->blue / 255.0,
                  config.background->alpha / 255.0};
    paint_background(window, view, background.get(), color);
  }
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), layout);
  gtk_box_pack_end(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_widget_show(layout);
  gtk_widget_show(GTK_WIDGET(view));

  auto entry = std::make_unique<WindowEntry>();
  entry->label = config.label;
  entry->window = window;
  entry->view = view;
  entry->background = background.get();
  entry->layout = layout;
  entry->menu_keys = config.menu_keys;
  gtk_window_get_default_size(GTK_WINDOW(window), &entry->geometry.width, &entry->geometry.height);
  WindowEntry& added = *entry;
  windows_[config.label] = std::move(entry);
  attach_menu_bar(added);
  return added;
}

void GtkShell::connect_window_signals(const WindowEntry& entry) {
  gpointer window = entry.window;
  gpointer view = entry.view;
  const std::string& label = entry.label;
  connect(window, "delete-event", WindowSignals::on_delete, this, label);
  connect(window, "destroy", WindowSignals::on_destroy, this, label);
  connect(window, "focus-in-event", WindowSignals::on_focus, this, label);
  connect(window, "focus-out-event", WindowSignals::on_focus, this, label);
  connect(window, "configure-event", WindowSignals::on_configure, this, label);
  connect(window, "window-state-event", WindowSignals::on_state, this, label);
  g_signal_connect_data(view, "key-press-event", G_CALLBACK(WindowSignals::on_key_after),
                        new SignalContext{this, label}, free_signal_context, G_CONNECT_AFTER);
  connect(view, "load-changed", WindowSignals::on_load_changed, this, label);
  connect(view, "close", WindowSignals::on_view_close, this, label);
  connect(view, "create", WindowSignals::on_create, this, label);
  connect(view, "decide-policy", WindowSignals::on_decide_policy, this, label);
  connect(view, "web-process-terminated", WindowSignals::on_process_terminated, this, label);
}

base::Status GtkShell::create_window_on_main(const WindowConfig& config) {
  if (exiting_) return base::fail("the application is shutting down");
  if (find_window(config.label) != nullptr) {
    return base::fail(fmt::format("a window with the label `{}` already exists", config.label));
  }
  if (config.label.empty()) return base::fail("a window needs a label");

  std::optional<SavedWindowState> saved;
  if (window_states_) saved = window_states_->get(config.label);
  GtkWidget* window = build_native_window(config, saved, context_.config.product_name);
  // An off-screen view composites on the CPU by its settings: its page need not wait for the probe.
  bool software = config.offscreen || (software_compositing_.valid() && software_compositing_.get());
  std::string bridge = bridge_script_for(config.label, context_.config.version, registrations_.opener, software,
                                         config.answered_commands);
  WebKitWebView* view = build_web_view(web_context_.get(), bridge, automation_, draws_on_cpu(config, software));
  WindowEntry& entry = add_window_entry(config, window, view);
  connect_window_signals(entry);

  webkit_web_view_load_uri(view, page_uri(config.page).c_str());
  if (config.offscreen) {
    // Mapped off the screen: it never appears, yet its page is laid out and drawn.
    gtk_widget_show(window);
  } else if (config.visible) {
    gtk_widget_show(window);
    if (config.focused) gtk_window_present(GTK_WINDOW(window));
  } else {
    // Realised but unmapped, so the page loads and runs before the window is shown.
    gtk_widget_realize(window);
  }
  return {};
}

void GtkShell::request_close(WindowEntry& window) {
  notify_window_event(window.label, WindowEvent::Kind::CloseRequested);
  auto listening = window.listeners.find(std::string(kCloseRequested));
  if (listening != window.listeners.end() && !listening->second.empty()) {
    // The page decides: it destroys the window itself once it is done.
    deliver_event(window, kCloseRequested, nullptr);
    return;
  }
  gtk_widget_destroy(window.window);
}

void GtkShell::remember_geometry(WindowEntry& window) {
  if (!window_states_) return;
  SavedWindowState state = window.geometry;
  state.maximized = window.maximized;
  state.fullscreen = window.fullscreen;
  const auto& flags = *registrations_.window_state;
  auto previous = window_states_->get(window.label);
  if (!flags.size && previous) {
    state.width = previous->width;
    state.height = previous->height;
  }
  if (!flags.position) {
    state.x = previous ? previous->x : std::nullopt;
    state.y = previous ? previous->y : std::nullopt;
  }
  if (!flags.maximized) state.maximized = false;
  if (!flags.fullscreen) state.fullscreen = false;
  if (state.width > 0 && state.height > 0) window_states_->put(window.label, state);
}

void GtkShell::notify_window_event(const std::string& label, WindowEvent::Kind kind) {
  if (registrations_.on_window_event) registrations_.on_window_event(*this, WindowEvent{label, kind});
}

void GtkShell::on_window_destroyed(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  remember_geometry(*found->second);
  if (window_states_ && !exiting_) {
    if (auto status = window_states_->save(); !status) {
      log::warn(kGtkWindowsLog, "Could not save the window state: {}", status.error());
    }
  }
  windows_.erase(found);
  notify_window_event(label, WindowEvent::Kind::Destroyed);
  if (quit_.running()) ask_to_close(quit_.window_gone(label));
  if (windows_.empty() && !exiting_) {
    RunEvent request = run_event::ExitRequested{};
    deliver_run_event(request);
    if (!std::get<run_event::ExitRequested>(request).prevented) last_window_exit_->begin();
  }
}

}  // namespace fennowick_lib::platform::gtk
