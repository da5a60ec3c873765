#pragma once
// The application menu: its items, and where an activated item goes. Most items are forwarded
// to one window as "menu_command" with the command id (the item's id without "fennowick.");
// New File, Open File and New Window act here when no window can take them; Settings… opens the
// Settings window here.

#include <string>
#include <string_view>

#include "platform/app_handle.hpp"
#include "platform/menu.hpp"

namespace fennowick_lib::features::workspace::menu {

inline constexpr std::string_view kIdPrefix = "fennowick.";
inline constexpr std::string_view kMenuCommandEvent = "menu_command";

// The menu bar, in order.
platform::menu::MenuBar menu_bar();

// Sets the menu bar; a failure is logged and the application runs on without a menu.
void install(platform::AppHandle& app);
// Routes one activated item by its whole id; ids of other items do nothing.
void handle_event(platform::AppHandle& app, std::string_view id);
// Sends "menu_command" to the focused window, or from the Settings window to the document
// window focused last (focusing it first) unless the command stays with Settings; false when no
// window takes it.
bool forward_to_window(platform::AppHandle& app, std::string_view command);
// The native Open dialog for Markdown files; the picked file is routed like a path handed over
// by a later launch.
void open_file_without_window(platform::AppHandle& app);

}  // namespace fennowick_lib::features::workspace::menu
