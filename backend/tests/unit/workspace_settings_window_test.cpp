/*
 * These tests drive the opening of the Settings window against a fake app that records window
 * actions, events and log lines. A request is stored as a target in SettingsTargets, filled in
 * with the root that the asking window claimed in WindowRoots, and then either builds the
 * "settings" window or sends settings_navigate to the open one. The event is a nudge: the target
 * itself is collected through take_settings_target, which empties the slot. The stores must be
 * managed on the app before a request is made, since opening reports an error when the targets or
 * the window roots are absent.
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
#include "platform/window.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace settings_window = fennowick_lib::features::workspace::settings_window;
namespace window = fennowick_lib::features::workspace::window;
namespace roots = fennowick_lib::features::workspace::roots;
namespace menu = fennowick_lib::features::workspace::menu;
using fennowick_lib::base::json::Json;
using fennowick_lib::platform::TitleBarStyle;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The reveal timers of built windows outlive the test.
FakeApp& app_with_state() {
  // Each call yields a fresh app with its own stores, so claims and targets from one table row do
  // not reach the next.
  FakeApp& app = FakeApp::leaked();
  app.manage_new<settings_window::SettingsTargets>();
  app.manage_new<roots::WindowRoots>();
  app.manage_new<window::DocumentFocus>();
  app.manage_new<window::WindowTargets>();
  return app;
}

// Reading is destructive: a second call gives "null" unless another request came in between. The
// same text comes back when the SettingsTargets store is not managed at all, so "null" alone does
// not tell an empty slot from a missing store.
std::string target_text(FakeApp& app) {
  auto target = settings_window::take_settings_target(app);
  if (!target) return "null";
  Json json = *target;
  return json.dump();
}

// An event without a label is a broadcast and is written as "every window", so a test expecting
// one receiver also fails if the event goes out to all.
std::vector<std::string> events_of(const FakeApp& app) {
  std::vector<std::string> sent;
  for (const auto& event : app.events()) sent.push_back(event.event + " -> " + event.label.value_or("every window"));
  return sent;
}

}  // namespace

// The root comes from the claim of the asking window, not from the request. All four keys are
// present in the JSON, with null for what is unknown, so an unclaimed "w2" and a request with no
// asking window both give a null vault_id and root_kind.
TEST(SettingsWindow, TheTargetNamesTheRootOfTheAskingWindow) {
  struct Case {
    const char* name;
    std::optional<std::string> asking;
    std::optional<std::string> tab;
    std::optional<std::string> entry_id;
    const char* expected;
  };
  // An empty entry_id stays "" and is not turned into null: an absent text and an empty one remain
  // different on the way to the page.
  const Case cases[] = {
      {"a window on a vault", "main", "files", std::nullopt,
       R"({"tab":"files","entry_id":null,"vault_id":"vault-1","root_kind":"vault"})"},
      {"a window on a folder", "w1", std::nullopt, "typography.font_size",
       R"({"tab":null,"entry_id":"typography.font_size","vault_id":"folder-2","root_kind":"folder"})"},
      {"a window without a root", "w2", "hotkeys", std::nullopt,
       R"({"tab":"hotkeys","entry_id":null,"vault_id":null,"root_kind":null})"},
      {"no window asked", std::nullopt, std::nullopt, std::nullopt,
       R"({"tab":null,"entry_id":null,"vault_id":null,"root_kind":null})"},
      // Given as they came: the page decides what a tab or an id means.
      {"texts kept as given", "main", "no such tab", "",
       R"({"tab":"no such tab","entry_id":"","vault_id":"vault-1","root_kind":"vault"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp& app = app_with_state();
    auto& window_roots = *app.state<roots::WindowRoots>();
    window_roots.claim({"vault-1", "/notes", roots::RootKind::Vault}, "main");
    window_roots.claim({"folder-2", "/tmp/loose", roots::RootKind::Folder}, "w1");
    ASSERT_TRUE(settings_window::open_settings(app, c.asking, c.tab, c.entry_id).ok());
    EXPECT_EQ(target_text(app), c.expected);
    EXPECT_EQ(target_text(app), "null") << "a target is taken once";
  }
}

// Building must not show or focus anything, because the page reveals the window itself after
// applying its target. The single recorded action and the empty event list prove both that and
// that a new page is not sent settings_navigate: it has a stored target to take when it starts.
TEST(SettingsWindow, TheFirstRequestBuildsTheWindowHidden) {
  FakeApp& app = app_with_state();
  app.add_window("main", FakeWindow{.visible = true, .focused = true});
  ASSERT_TRUE(settings_window::open_settings_window(app, CallingWindow{"main"}, "typography", std::nullopt).ok());
  EXPECT_THAT(app.actions(), ElementsAre("create settings"));
  EXPECT_THAT(app.events(), IsEmpty());
  auto built = app.window("settings");
  ASSERT_TRUE(built.has_value());
  const auto& config = built->config;
  EXPECT_EQ(config.page, "settings");
  EXPECT_EQ(config.title, "Settings");
  EXPECT_EQ(config.width, 820);
  EXPECT_EQ(config.height, 860);
  EXPECT_EQ(config.min_width, 720);
  EXPECT_EQ(config.min_height, 560);
  EXPECT_TRUE(config.resizable);
  EXPECT_FALSE(config.visible);
  EXPECT_EQ(config.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(config.hidden_title);
  ASSERT_TRUE(config.traffic_light_position.has_value());
  EXPECT_EQ(config.traffic_light_position->x, 20);
  EXPECT_EQ(config.traffic_light_position->y, 22);
  // The Settings window is no document window: routing and labels never pick it.
  EXPECT_EQ(window::first_document_label(app.window_labels()), "main");
  // "main" is open, so the next label is "w1"; the open Settings window uses up none of the
  // numbered labels.
  EXPECT_EQ(window::next_free_label(app), "w1");
}

// Two requests are made in a row to show that neither the event nor the raising of the window is
// merged or skipped on the second one, while the stored target is replaced.
TEST(SettingsWindow, AnOpenWindowIsToldOnceForEachRequestAndComesForwardOnlyWhenShown) {
  struct Case {
    const char* name;
    FakeWindow settings;
    // What a single request is expected to do to the window; the list is doubled below to cover
    // both requests.
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"shown", FakeWindow{.visible = true}, {"unminimize settings", "show settings", "focus settings"}},
      {"minimised", FakeWindow{.minimized = true}, {"unminimize settings", "show settings", "focus settings"}},
      // Its page shows it once it has applied the target.
      {"not shown yet", FakeWindow{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp& app = app_with_state();
    app.add_window("main", FakeWindow{.visible = true});
    app.add_window("settings", c.settings);
    ASSERT_TRUE(settings_window::open_settings(app, "main", "files", std::nullopt).ok());
    ASSERT_TRUE(settings_window::open_settings(app, "main", "hotkeys", std::nullopt).ok());
    EXPECT_THAT(events_of(app), ElementsAre("settings_navigate -> settings", "settings_navigate -> settings"));
    // For the shown window this makes six entries, the three steps in order and then the same
    // three again; for the window not shown yet it stays empty.
    std::vector<std::string> twice = c.actions;
    twice.insert(twice.end(), c.actions.begin(), c.actions.end());
    EXPECT_EQ(app.actions(), twice);
    // The later request wins; the earlier one was never taken.
    EXPECT_EQ(target_text(app), R"({"tab":"hotkeys","entry_id":null,"vault_id":null,"root_kind":null})");
  }
}

// The blocks remove one precondition at a time. With no stores the targets are reported first,
// with SettingsTargets alone the window roots are, and with both in place the failure comes from
// creating the window.
TEST(SettingsWindow, FailuresSayWhatIsMissingAndKeepTheTarget) {
  {
    FakeApp& app = FakeApp::leaked();
    EXPECT_EQ(settings_window::open_settings(app, "main", std::nullopt, std::nullopt).error(),
              "settings targets unavailable");
    EXPECT_EQ(target_text(app), "null");
  }
  {
    FakeApp& app = FakeApp::leaked();
    app.manage_new<settings_window::SettingsTargets>();
    EXPECT_EQ(settings_window::open_settings(app, "main", std::nullopt, std::nullopt).error(),
              "window roots unavailable");
    // The missing root table is noticed before any window work, so no half-opened Settings window
    // is left behind.
    EXPECT_THAT(app.actions(), IsEmpty());
  }
  {
    FakeApp& app = app_with_state();
    app.fail_create_window("no display");
    // The target is stored before the window is built and is not rolled back on failure, unlike
    // the tab queue and launch target of a detached tab.
    EXPECT_EQ(settings_window::open_settings(app, std::nullopt, "files", std::nullopt).error(), "no display");
    // A target no window took waits for the next window to take it.
    EXPECT_EQ(target_text(app), R"({"tab":"files","entry_id":null,"vault_id":null,"root_kind":null})");
  }
}

// The menu event names no window, so the asking window has to be worked out from the focus
// history.
TEST(SettingsWindow, TheMenuItemAsksForTheDocumentWindowFocusedLast) {
  LogCapture log;
  FakeApp& app = app_with_state();
  app.manage_new<fennowick_lib::features::workspace::handoff::PendingFiles>();
  app.manage_new<fennowick_lib::features::workspace::handoff::TabHandoffs>();
  app.add_window("main", FakeWindow{.visible = true});
  app.add_window("w1", FakeWindow{.visible = true});
  app.state<roots::WindowRoots>()->claim({"vault-9", "/v9", roots::RootKind::Vault}, "w1");
  // Focus goes back to "w1" at the end although "main" comes first in the table and in label
  // order. Just "w1" has a claim, so choosing "main" by mistake would show up as a null vault_id.
  window::note_window_focused(app, "w1");
  window::note_window_focused(app, "main");
  window::note_window_focused(app, "w1");
  menu::handle_event(app, "fennowick.settings");
  EXPECT_EQ(target_text(app), R"({"tab":null,"entry_id":null,"vault_id":"vault-9","root_kind":"vault"})");

  // The first event has already built the Settings window. Without destroying it, the second event
  // would merely notify the open window and the creation failure would never be reached.
  app.fail_create_window("no display");
  app.destroy_window("settings");
  menu::handle_event(app, "fennowick.settings");
  // The handler gives this test no result to check, so the warning is how the failure is observed.
  // Other lines may be logged too, hence Contains and not an exact match.
  EXPECT_THAT(log.lines(),
              Contains("WARN fennowick_lib::features::workspace::menu Could not open Settings: no display"));
}
