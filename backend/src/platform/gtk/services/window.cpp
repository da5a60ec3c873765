// "window": the few window commands a page may send (title, appearance, full-screen state,
// closing, dragging and maximising from its title strips).

#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

void set_title(const Call& call, WindowEntry& window) {
  auto title = call.text("value");
  if (!title) return call.missing("value");
  gtk_window_set_title(GTK_WINDOW(window.window), title->c_str());
  call.resolve();
}

void is_fullscreen(const Call& call, WindowEntry& window) { call.resolve(window.fullscreen); }

void destroy(const Call& call, WindowEntry& window) {
  // Answer first: the page goes away with its window.
  call.resolve();
  std::string label = window.label;
  GtkShell* shell = &call.shell;
  call.shell.run_on_main([shell, label] {
    if (WindowEntry* closing = shell->find_window(label)) gtk_widget_destroy(closing->window);
  });
}

// The page answered a close request by staying open, which ends a quit waiting for it.
void keep_open(const Call& call, WindowEntry& window) {
  call.shell.window_kept_open(window.label);
  call.resolve();
}

// The page's own light or dark appearance, which the toolkit's widgets follow; null: the page
// follows the system's.
void set_theme(const Call& call, WindowEntry&) {
  const base::json::Json* value = call.member("value");
  auto theme = call.text("value");
  bool follows_system = value == nullptr || value->is_null();
  if (!follows_system && theme != "light" && theme != "dark") {
    return call.reject("set_theme: the value is neither light, dark nor null");
  }
  call.shell.set_dark_appearance(follows_system ? std::nullopt : std::optional<bool>(theme == "dark"));
  call.resolve();
}

void start_dragging(const Call& call, WindowEntry& window) {
  GdkDisplay* display = gtk_widget_get_display(window.window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  int x = 0, y = 0;
  if (seat != nullptr) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window.window), 1, x, y, GDK_CURRENT_TIME);
  call.resolve();
}

void toggle_maximize(const Call& call, WindowEntry& window) {
  GtkWindow* native = GTK_WINDOW(window.window);
  if (gtk_window_is_maximized(native)) {
    gtk_window_unmaximize(native);
  } else {
    gtk_window_maximize(native);
  }
  call.resolve();
}

}  // namespace

std::unique_ptr<Service> window_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "window",
                                        std::map<std::string, CommandFunction, std::less<>>{
                                            {"set_title", on_target_window<set_title>},
                                            {"set_theme", on_calling_window<set_theme>},
                                            {"is_fullscreen", on_target_window<is_fullscreen>},
                                            {"destroy", on_target_window<destroy>},
                                            {"start_dragging", on_target_window<start_dragging>},
                                            {"internal_toggle_maximize", on_target_window<toggle_maximize>},
                                            {"internal_keep_open", on_target_window<keep_open>},
                                        });
}

}  // namespace fennowick_lib::platform::gtk
