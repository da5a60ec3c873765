/*
 * Sends menu item ids through the workspace menu and checks which window gets the command, or
 * whether a window is created, focused or a file dialog shown instead. The fake app records events
 * and window actions, and two small helpers turn those records into short strings that the tests
 * compare. The later tests look at the menu bar itself: its labels and keys, how a key text is
 * parsed, when a menu is refused, and how key texts are changed while the menu is in use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "features/workspace/handoff.hpp"
#include "features/workspace/menu.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/settings_window.hpp"
#include "features/workspace/window.hpp"
#include "platform/menu.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace menu = fennowick_lib::features::workspace::menu;
namespace window = fennowick_lib::features::workspace::window;
namespace roots = fennowick_lib::features::workspace::roots;
namespace handoff = fennowick_lib::features::workspace::handoff;
namespace shell_menu = fennowick_lib::platform::menu;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

struct Open {
  std::string label;
  bool focused = false;
};

// Builds an app with the state that routing looks up and then adds the windows in the order given.
// The cases below use that order: adding w2 before main shows that the choice does not simply fall
// on the first window added.
FakeApp& app_with(const std::vector<Open>& windows) {
  // Windows built by the router start reveal timers that outlive the test.
  FakeApp& app = FakeApp::leaked();
  app.manage_new<window::WindowTargets>();
  app.manage_new<window::DocumentFocus>();
  app.manage_new<roots::WindowRoots>();
  app.manage_new<handoff::PendingFiles>();
  app.manage_new<handoff::TabHandoffs>();
  app.manage_new<fennowick_lib::features::workspace::settings_window::SettingsTargets>();
  for (const auto& open : windows) {
    app.add_window(open.label, FakeWindow{.visible = true, .focused = open.focused});
  }
  return app;
}

// "menu_command <payload> -> <label>" for each event sent to one window.
std::vector<std::string> menu_commands(const FakeApp& app) {
  std::vector<std::string> sent;
  for (const auto& event : app.events()) {
    // Other events are left out, so an empty result means that no menu command was sent, not that
    // nothing was emitted at all.
    if (event.event != "menu_command") continue;
    sent.push_back(event.payload.get<std::string>() + " -> " + event.label.value_or("every window"));
  }
  return sent;
}

// Actions are recorded as text that starts with their kind, such as "focus main" or "create
// settings", so a kind picks out its own group and keeps the order within it.
std::vector<std::string> window_actions(const FakeApp& app, std::string_view kind) {
  std::vector<std::string> found;
  for (const auto& action : app.actions()) {
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    if (action.rfind(kind, 0) == 0) found.push_back(action);
  }
  return found;
}

}  // namespace

// A command goes to the focused window, or else to main, or else to the w label with the lowest
// number. With w10 and w2 open, w2 wins, although comparing the labels as text would put w10
// first. Settings keeps closing and zooming for itself and passes document commands to the window
// behind, which is then also brought to the front. Without a window to take it, an item opens one,
// shows the dialog or does nothing, depending on the item.
TEST(WorkspaceMenu, RoutesEachItemToTheRightWindow) {
  struct Case {
    const char* name;
    std::vector<Open> windows;
    const char* id;
    // Expected texts in the form that menu_commands builds, such as "print -> main". An empty list
    // also claims something: no command may have been sent.
    std::vector<std::string> commands;
    // Window actions the routing asked for, by kind ("focus", "create", "pick").
    std::vector<std::string> focused;
    std::vector<std::string> created;
    std::vector<std::string> picked;
  };
  // The focused window is Settings here, so a command that ends up at main was passed on and did
  // not get there by focus.
  const std::vector<Open> settings_over_main = {{"main"}, {"settings", true}};
  const std::vector<Open> only_settings = {{"settings", true}};
  const Case cases[] = {
      {"print from Settings goes to the document window behind",
       settings_over_main,
       "fennowick.print",
       {"print -> main"},
       {"focus main"},
       {},
       {}},
      {"close tab stays with Settings",
       settings_over_main,
       "fennowick.close_tab",
       {"close_tab -> settings"},
       {},
       {},
       {}},
      {"zoom stays with Settings", settings_over_main, "fennowick.zoom_in", {"zoom_in -> settings"}, {}, {}, {}},
      {"reveal from Settings goes behind",
       settings_over_main,
       "fennowick.reveal_in_finder",
       {"reveal_in_finder -> main"},
       {"focus main"},
       {},
       {}},
      {"only Settings: new file opens a window for it",
       only_settings,
       "fennowick.new_file",
       {},
       {},
       {"create main"},
       {}},
      {"only Settings: open file shows the dialog",
       only_settings,
       "fennowick.open_file",
       {},
       {},
       {},
       {"pick Markdown"}},
      {"only Settings: print does nothing", only_settings, "fennowick.print", {}, {}, {}, {}},
      {"no window: new window opens an empty one", {}, "fennowick.new_window", {}, {}, {"create main"}, {}},
      {"no window: zoom does nothing", {}, "fennowick.zoom_in", {}, {}, {}, {}},
      {"no window: new file opens a window", {}, "fennowick.new_file", {}, {}, {"create main"}, {}},
      {"two unfocused windows: main first",
       {{"w2"}, {"main"}},
       "fennowick.export_pdf",
       {"export_pdf -> main"},
       {},
       {},
       {}},
      {"two unfocused windows: lowest w", {{"w10"}, {"w2"}}, "fennowick.zoom_reset", {"zoom_reset -> w2"}, {}, {}, {}},
      {"the focused window wins", {{"main"}, {"w1", true}}, "fennowick.new_window", {"new_window -> w1"}, {}, {}, {}},
      {"open file goes to a window when there is one",
       {{"main"}},
       "fennowick.open_file",
       {"open_file -> main"},
       {},
       {},
       {}},
      {"an unknown id does nothing", {{"main", true}}, "fennowick.nothing", {}, {}, {}, {}},
      {"a standard item's id does nothing", {{"main", true}}, "quit", {}, {}, {}, {}},
      {"the prefix alone does nothing", {{"main", true}}, "fennowick.", {}, {}, {}, {}},
      {"settings opens the Settings window", {{"main", true}}, "fennowick.settings", {}, {}, {"create settings"}, {}},
      {"settings while it is open: navigates and comes forward",
       settings_over_main,
       "fennowick.settings",
       {},
       {"focus settings"},
       {},
       {}},
      {"settings without any window still opens", {}, "fennowick.settings", {}, {}, {"create settings"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case keeps the events and actions of one case out of the next one's exact
    // comparisons.
    FakeApp& app = app_with(c.windows);
    menu::handle_event(app, c.id);
    EXPECT_EQ(menu_commands(app), c.commands);
    EXPECT_EQ(window_actions(app, "focus"), c.focused);
    EXPECT_EQ(window_actions(app, "create"), c.created);
    EXPECT_EQ(window_actions(app, "pick"), c.picked);
  }
}

// The return value tells the caller whether some window took the command. Print needs a document
// window and there is none, so it is false and nothing is sent; zoom_out is taken by Settings
// itself.
TEST(WorkspaceMenu, SettingsWithoutADocumentWindowKeepsOnlyItsOwnCommands) {
  FakeApp& app = app_with({{"settings", true}});
  EXPECT_FALSE(menu::forward_to_window(app, "print"));
  EXPECT_TRUE(menu::forward_to_window(app, "zoom_out"));
  EXPECT_THAT(menu_commands(app), ElementsAre("zoom_out -> settings"));
}

// With no note of earlier focus, main would be chosen before w1. Noting w1 changes that, and the
// later note for settings must not overwrite it, because Settings cannot take a document command.
TEST(WorkspaceMenu, TheDocumentWindowFocusedLastTakesWhatSettingsPassesOn) {
  FakeApp& app = app_with({{"main"}, {"w1"}, {"settings", true}});
  window::note_window_focused(app, "w1");
  window::note_window_focused(app, "settings");
  EXPECT_TRUE(menu::forward_to_window(app, "print"));
  EXPECT_THAT(menu_commands(app), ElementsAre("print -> w1"));
  EXPECT_THAT(window_actions(app, "focus"), ElementsAre("focus w1"));
}

TEST(WorkspaceMenu, FailuresToOpenAWindowAreLogged) {
  // The capture has to exist before the events are handled, or the warnings would be missed.
  LogCapture log;
  FakeApp& app = app_with({});
  // Both items need a new window when none is open, so both run into this failure. Each has its
  // own wording in the log, and the reason given here is appended to it.
  app.fail_create_window("no display");
  menu::handle_event(app, "fennowick.new_file");
  menu::handle_event(app, "fennowick.new_window");
  const std::string target = "WARN fennowick_lib::features::workspace::menu ";
  EXPECT_THAT(log.lines(), Contains(target + "Could not open a window for a new file: no display"));
  EXPECT_THAT(log.lines(), Contains(target + "Could not open a window: no display"));
}

TEST(WorkspaceMenu, CancellingTheOpenDialogLeavesNoTrace) {
  FakeApp& app = app_with({});
  // An empty answer stands for a dialog closed without a choice. The dialog itself must still have
  // been shown, which the pick action proves; otherwise an item that did nothing would pass as
  // well.
  app.answer_pick_file(std::nullopt);
  menu::handle_event(app, "fennowick.open_file");
  EXPECT_THAT(window_actions(app, "pick"), ElementsAre("pick Markdown"));
  EXPECT_THAT(window_actions(app, "create"), IsEmpty());
  EXPECT_THAT(app.events(), IsEmpty());
}

// Submenus and items are read by position here, so adding or moving an entry in the menu bar means
// changing the indexes and lists below.
TEST(WorkspaceMenu, TheMenuBarIsInstalledWithItsKeyTexts) {
  FakeApp& app = app_with({});
  menu::install(app);
  auto bar = app.menu();
  ASSERT_TRUE(bar.has_value());
  std::vector<std::string> titles;
  for (const auto& submenu : bar->submenus) titles.push_back(submenu.label);
  EXPECT_THAT(titles, ElementsAre("Fennowick", "File", "Edit", "View", "Window"));
  std::vector<std::string> file;
  for (const auto& item : bar->submenus[1].items) {
    // Label and key are joined with a space even when there is no key, which is why two of the
    // expected texts end in a space. Items that are neither custom nor separators are passed over.
    if (item.kind == shell_menu::Item::Kind::Custom) file.push_back(item.label + " " + item.accelerator);
    if (item.kind == shell_menu::Item::Kind::Separator) file.push_back("-");
  }
  EXPECT_THAT(file, ElementsAre("New File CmdOrCtrl+N", "Open File\u2026 CmdOrCtrl+O", "-",
                                "New Window CmdOrCtrl+Shift+N", "-", "Close Tab CmdOrCtrl+W", "-",
                                "Print\u2026 Alt+Shift+P", "Export as PDF\u2026 ", "-", "Open Containing Folder "));
  const auto& settings = bar->submenus[0].items[2];
  EXPECT_EQ(settings.id, "fennowick.settings");
  EXPECT_EQ(settings.label, "Settings\u2026");
  EXPECT_EQ(settings.accelerator, "CmdOrCtrl+,");
  EXPECT_TRUE(settings.enabled);
}

// The plus sign both separates the parts and can be the key itself. "CmdOrCtrl++" therefore means
// the primary modifier with the key "+", while "CmdOrCtrl+" ends after the separator, has no key
// and is refused.
TEST(ShellMenu, KeyTexts) {
  struct Case {
    const char* text;
    std::optional<shell_menu::KeyText> key;
  };
  const Case cases[] = {
      {"CmdOrCtrl+N", shell_menu::KeyText{.primary = true, .key = "N"}},
      {"CmdOrCtrl+Shift+N", shell_menu::KeyText{.primary = true, .shift = true, .key = "N"}},
      {"CmdOrCtrl+Alt+P", shell_menu::KeyText{.primary = true, .alt = true, .key = "P"}},
      {"CmdOrCtrl+=", shell_menu::KeyText{.primary = true, .key = "="}},
      {"CmdOrCtrl+-", shell_menu::KeyText{.primary = true, .key = "-"}},
      {"CmdOrCtrl++", shell_menu::KeyText{.primary = true, .key = "+"}},
      {"F11", shell_menu::KeyText{.key = "F11"}},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+N", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = shell_menu::parse_key_text(c.text);
    // Success must agree with whether a key is expected. This has to stop the test on a mismatch,
    // since the next line reads the value, which exists only after a successful parse.
    ASSERT_EQ(parsed.ok(), c.key.has_value()) << (parsed ? "" : parsed.error());
    if (c.key) EXPECT_EQ(parsed.value(), *c.key);
  }
}

// Ids must be unique across the whole bar and not just within one submenu: the second menu uses
// `a` once under File and once under Edit. The application's own menu has to pass the same check.
TEST(ShellMenu, AMenuWithABrokenKeyOrATwiceUsedIdIsRefused) {
  using shell_menu::Item;
  EXPECT_EQ(shell_menu::check_menu({{{"File", {Item::custom("a", "A", "Hyper+A")}}}}).error(),
            "unknown modifier `Hyper` in the key `Hyper+A`");
  EXPECT_EQ(shell_menu::check_menu({{{"File", {Item::custom("a", "A")}}, {"Edit", {Item::custom("a", "B")}}}}).error(),
            "the id `a` is used twice");
  EXPECT_TRUE(shell_menu::check_menu(menu::menu_bar()).ok());
}

// The answer has two levels: an error when a change is refused, and otherwise a flag that tells
// whether any text is now different. Setting print to the key it already has succeeds with false,
// so a caller can skip updating a menu that stayed the same.
TEST(ShellMenu, KeyTextsFollowTheBindingsAndABadChangeChangesNothing) {
  using shell_menu::Item;
  shell_menu::MenuBar bar{{{"File", {Item::custom("new", "New", "CmdOrCtrl+N"), Item::custom("print", "Print")}}}};
  // Captures the bar by reference, so it reads the text as it stands after the latest change.
  auto text_of = [&bar](std::size_t index) { return bar.submenus[0].items[index].accelerator; };

  auto changed = shell_menu::set_key_texts(bar, {{"new", "CmdOrCtrl+Shift+M"}, {"print", "Alt+Shift+P"}});
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_TRUE(changed.value());
  EXPECT_EQ(text_of(0), "CmdOrCtrl+Shift+M");
  EXPECT_EQ(text_of(1), "Alt+Shift+P");
  EXPECT_FALSE(shell_menu::set_key_texts(bar, {{"print", "Alt+Shift+P"}}).value());

  // Each refusal names what is wrong and leaves every text as it was.
  struct Case {
    std::vector<shell_menu::KeyTextChange> changes;
    const char* error;
  };
  // In both cases the first change is valid and would clear the key of new; only the second is
  // refused. That the old text is still there afterwards shows that the whole list is checked
  // before any of it is applied.
  const Case cases[] = {
      {{{"new", ""}, {"open", "CmdOrCtrl+O"}}, "no menu item has the id `open`"},
      {{{"new", ""}, {"print", "Hyper+P"}}, "unknown modifier `Hyper` in the key `Hyper+P`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(shell_menu::set_key_texts(bar, c.changes).error(), c.error);
    EXPECT_EQ(text_of(0), "CmdOrCtrl+Shift+M");
  }
  // An empty text takes the key away. The parser refuses an empty text, so this has to be handled
  // apart from ordinary keys.
  ASSERT_TRUE(shell_menu::set_key_texts(bar, {{"new", ""}}).ok());
  EXPECT_EQ(text_of(0), "");
}
