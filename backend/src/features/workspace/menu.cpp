/*
 * Builds the menu bar and turns activated items into actions. Custom items get their id from
 * `id_of`, and `handle_event` strips that same prefix to recover the command, so the strings in
 * `menu_bar` and in its branches must match. Commands go to a window through `forward_to_window`,
 * whose false result triggers the fallback of the three commands that can work without one.
 * Fallback failures are logged, since a menu activation has no caller to report to.
 */
#include "features/workspace/menu.hpp"

#include "base/text/utf8.hpp"
#include "features/workspace/settings_window.hpp"
#include "features/workspace/window.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"

namespace fennowick_lib::features::workspace::menu {

namespace {

constexpr std::string_view kWorkspaceMenuLog = "fennowick_lib::features::workspace::menu";
using settings_window::kSettingsLabel;

using platform::menu::Item;
using platform::menu::Standard;

std::string id_of(std::string_view command) { return std::string(kIdPrefix) + std::string(command); }

// What the Settings window keeps for itself when it is the focused window.
bool stays_with_settings(std::string_view command) {
  // Commands listed here act on Settings while it is focused: zoom_in zooms that window, whereas
  // print goes on to the document window focused last.
  return command == "close_tab" || command == "zoom_in" || command == "zoom_out" || command == "zoom_reset";
}

}  // namespace

platform::menu::MenuBar menu_bar() {
  // Its id becomes "fennowick.settings", which `handle_event` reduces to "settings".
  Item settings = Item::custom(id_of("settings"), "Settings\u2026", "CmdOrCtrl+,");
  return platform::menu::MenuBar{{
      {"Fennowick",
       {Item::of(Standard::About), Item::separator(), settings, Item::separator(), Item::of(Standard::Quit)}},
      {"File",
       {Item::custom(id_of("new_file"), "New File", "CmdOrCtrl+N"),
        Item::custom(id_of("open_file"), "Open File\u2026", "CmdOrCtrl+O"), Item::separator(),
        Item::custom(id_of("new_window"), "New Window", "CmdOrCtrl+Shift+N"), Item::separator(),
        Item::custom(id_of("close_tab"), "Close Tab", "CmdOrCtrl+W"), Item::separator(),
        // The key the page binds to printing on this desktop, until the page says what it binds.
        Item::custom(id_of("print"), "Print\u2026", "Alt+Shift+P"),
        Item::custom(id_of("export_pdf"), "Export as PDF\u2026"), Item::separator(),
        Item::custom(id_of("reveal_in_finder"), "Open Containing Folder")}},
      {"Edit",
       {Item::of(Standard::Undo), Item::of(Standard::Redo), Item::separator(), Item::of(Standard::Cut),
        Item::of(Standard::Copy), Item::of(Standard::Paste), Item::of(Standard::SelectAll)}},
      {"View",
       {Item::custom(id_of("zoom_reset"), "Actual Size", "CmdOrCtrl+0"),
        Item::custom(id_of("zoom_in"), "Zoom In", "CmdOrCtrl+="),
        Item::custom(id_of("zoom_out"), "Zoom Out", "CmdOrCtrl+-")}},
      {"Window",
       {Item::of(Standard::Minimize), Item::of(Standard::Maximize), Item::separator(), Item::of(Standard::Fullscreen)}},
  }};
}

void install(platform::AppHandle& app) {
  if (auto status = app.set_menu(menu_bar()); !status) {
    platform::log::warn(kWorkspaceMenuLog, "Could not install the app menu: {}", status.error());
  }
}

bool forward_to_window(platform::AppHandle& app, std::string_view command) {
  auto target = window::focused_label(app);
  if (!target) return false;
  if (*target == kSettingsLabel && !stays_with_settings(command)) {
    target = window::last_document_label(app);
    // With Settings as the sole candidate the command counts as not taken, so New File, for one,
    // falls back to opening a window.
    if (!target) return false;
    window::focus(app, *target);
  }
  // The bare command is sent without the prefix. True means that a target was found and the event
  // emitted, not that the page acted on it.
  app.emit_to(*target, kMenuCommandEvent, std::string(command));
  return true;
}

void open_file_without_window(platform::AppHandle& app) {
  // The picked path arrives in the callback, which keeps `app` by reference, as does the pool task
  // below; `app` must outlive both.
  app.pick_file("Markdown", {"md", "markdown", "mdown", "mkd", "mdx", "txt"},
                [&app](std::optional<std::string> picked) {
                  // No value means no file was chosen, so there is nothing to route.
                  if (!picked) return;
                  // Routing reads the disk and may wait for a window to be built: not on the main loop.
                  platform::runtime::spawn_blocking_raw([&app, path = base::text::to_utf8_lossy(*picked)] {
                    // The task owns its `path`, because `picked` is gone once the callback
                    // returns. A failure surfaces in the log alone, as nobody waits for the task.
                    if (auto routed = window::route_to_window(app, path, std::nullopt, true); !routed) {
                      platform::log::warn(kWorkspaceMenuLog, "Could not open the picked file: {}", routed.error());
                    }
                  });
                });
}

void handle_event(platform::AppHandle& app, std::string_view id) {
  // `substr` clamps at the end, so an id shorter than the prefix simply compares unequal. Past
  // this check the second `substr` cannot go out of range: "fennowick.print" gives "print", and a
  // bare "fennowick." gives an empty command that matches no branch.
  if (id.substr(0, kIdPrefix.size()) != kIdPrefix) return;
  std::string_view command = id.substr(kIdPrefix.size());
  if (command == "settings") {
    // The document window focused last asks, so Settings opens on its vault.
    if (auto status = settings_window::open_settings(app, window::last_document_label(app), std::nullopt, std::nullopt);
        !status) {
      platform::log::warn(kWorkspaceMenuLog, "Could not open Settings: {}", status.error());
    }
  } else if (command == "new_file") {
    // A new window is opened just when neither the focused window nor, from Settings, a document
    // window can take the command.
    if (forward_to_window(app, command)) return;
    if (auto status = window::open_window_for_new_file(app); !status) {
      platform::log::warn(kWorkspaceMenuLog, "Could not open a window for a new file: {}", status.error());
    }
  } else if (command == "open_file") {
    if (!forward_to_window(app, command)) open_file_without_window(app);
  } else if (command == "new_window") {
    if (forward_to_window(app, command)) return;
    if (auto status = window::open_empty_window(app); !status) {
      platform::log::warn(kWorkspaceMenuLog, "Could not open a window: {}", status.error());
    }
  } else if (command == "close_tab" || command == "print" || command == "export_pdf" || command == "reveal_in_finder" ||
             command == "zoom_reset" || command == "zoom_in" || command == "zoom_out") {
    // The result is dropped on purpose of having no fallback: without a window to act on, these
    // commands do nothing.
    forward_to_window(app, command);
  }
}

}  // namespace fennowick_lib::features::workspace::menu
