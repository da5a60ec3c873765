/*
 * These tests check the life of document windows on a fake app: how labels are ordered and reused,
 * which window gets focus, how windows are built hidden and revealed, and what is cleaned up when
 * one closes. Label order is the shared basis, since free labels, fallbacks and cycling all build
 * on it. State is kept per label in separate stores for launch targets, root claims, pending
 * files, handed-off tabs and document focus. Because a closed window's label is used again,
 * forget_window has to empty those stores before a new window takes the label. Reveal timers run
 * on other threads, so tests either join them or use an app that is never destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/window.hpp"
#include "platform/log_service.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace window = fennowick_lib::features::workspace::window;
namespace roots = fennowick_lib::features::workspace::roots;
namespace handoff = fennowick_lib::features::workspace::handoff;
namespace logging = fennowick_lib::platform::log;
using fennowick_lib::platform::TitleBarStyle;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::eventually;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Module name that the window code logs under; log_line puts it between the level and the message.
constexpr const char* window_target = "fennowick_lib::features::workspace::window";

FakeWindow shown_window() { return FakeWindow{.visible = true}; }

std::string log_line(const char* level, const std::string& message) {
  return std::string(level) + " " + window_target + " " + message;
}

// The labels of the windows an event went to, in order.
std::vector<std::string> events_named(const FakeApp& app, const std::string& name) {
  std::vector<std::string> labels;
  for (const auto& event : app.events()) {
    // A broadcast is recorded as "*", which no window label in these tests equals, so it cannot
    // pass for an event sent to one window.
    if (event.event == name) labels.push_back(event.label.value_or("*"));
  }
  return labels;
}

}  // namespace

// The key sorts by rank first and number second: "main" has rank 0, "w" followed by a number has
// rank 1, and all other labels share rank 2 with number 0.
TEST(WorkspaceWindowLabels, OrderKeys) {
  struct Case {
    const char* label;
    std::uint8_t rank;
    std::uint64_t number;
  };
  // The number may have leading zeros or a plus sign, so "w07" and "w+7" both give 7. The largest
  // unsigned 64-bit value still counts as a number; one more does not fit, and the label drops to
  // rank 2 without wrapping to 0.
  const Case cases[] = {
      {"main", 0, 0},
      {"w1", 1, 1},
      {"w10", 1, 10},
      {"w07", 1, 7},
      {"w+7", 1, 7},
      {"w0", 1, 0},
      {"w18446744073709551615", 1, 18446744073709551615ull},
      {"w18446744073709551616", 2, 0},
      {"w", 2, 0},
      {"w+", 2, 0},
      {"w-1", 2, 0},
      {"wx", 2, 0},
      {"w1x", 2, 0},
      {"w 1", 2, 0},
      {"settings", 2, 0},
      {"pdf", 2, 0},
      {"Main", 2, 0},
      {"", 2, 0},
  };
  for (const auto& c : cases) {
    auto key = window::label_order_key(c.label);
    EXPECT_EQ(key.rank, c.rank) << c.label;
    EXPECT_EQ(key.number, c.number) << c.label;
  }
  // "w10" follows "w9", not "w1"; every other label comes last.
  const char* ascending[] = {"main", "w1", "w2", "w9", "w10", "zeta"};
  // Comparing neighbours is enough to prove the whole ascending order. A plain text comparison
  // would fail here, as "w10" sorts before "w2" as text.
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    EXPECT_LT(window::label_order_key(ascending[i - 1]), window::label_order_key(ascending[i])) << ascending[i];
  }
}

// The search tries "main" first and then "w1", "w2" and so on, so gaps are filled before higher
// numbers are used.
TEST(WorkspaceWindowLabels, NextFreeLabelCountsOnlyOpenWindows) {
  struct Case {
    std::vector<std::string> open;
    const char* expected;
  };
  // With "main", "w1" and "w3" open the gap "w2" is chosen. An open "w01" does not block "w1":
  // labels are compared as text here, although both have the same order key.
  const Case cases[] = {
      {{}, "main"},
      {{"main", "w1"}, "w2"},
      {{"main", "w1", "w3"}, "w2"},
      {{"w1"}, "main"},
      {{"settings", "w1", "main"}, "w2"},
      {{"main", "w01"}, "w1"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    for (const auto& label : c.open) app.add_window(label);
    EXPECT_EQ(window::next_free_label(app), c.expected) << testing::PrintToString(c.open);
  }

  // A target or queue left under a label does not make the label taken.
  FakeApp app;
  // Leftover state is ignored when a label is chosen, which is why forget_window has to clear it:
  // otherwise the next "main" would inherit this target and this file.
  app.manage_new<window::WindowTargets>().assign("main", window::WindowLaunch::new_file());
  app.manage_new<handoff::PendingFiles>().push("main", "/notes/a.md");
  EXPECT_EQ(window::next_free_label(app), "main");
}

// The lowest order key wins whatever the input order. "settings" is excluded by name and not by
// rank, since "beta" has the same rank and is accepted.
TEST(WorkspaceWindowLabels, FirstDocumentLabel) {
  struct Case {
    std::vector<std::string> labels;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"settings"}, std::nullopt},
      {{"w2", "settings", "w1"}, "w1"},
      {{"w10", "w9"}, "w9"},
      {{"pdf", "w3", "main"}, "main"},
      // Equal keys keep the first one seen.
      {{"beta", "settings", "alpha"}, "beta"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window::first_document_label(c.labels), c.expected) << testing::PrintToString(c.labels);
  }
}

// The recorded focus is a preference, not a guarantee. When it is absent, or its window has
// closed, the answer falls back to the first document window.
TEST(WorkspaceWindowFocus, LastDocumentLabelFollowsFocusUntilTheWindowCloses) {
  FakeApp app;
  app.add_window("w2");
  app.add_window("main");
  app.add_window("w1");
  app.add_window("settings");
  EXPECT_EQ(window::last_document_label(app), "main") << "without DocumentFocus: the first document window";

  // The store exists now but nothing has been recorded yet, which must give the same answer as
  // having no store.
  app.manage_new<window::DocumentFocus>();
  app.manage_new<roots::WindowRoots>();
  EXPECT_EQ(window::last_document_label(app), "main");

  window::note_window_focused(app, "w2");
  EXPECT_EQ(window::last_document_label(app), "w2");

  window::note_window_focused(app, "settings");
  EXPECT_EQ(window::last_document_label(app), "w2") << "the Settings window never becomes the document focus";

  // The test does not call forget_window, so the lookup itself has to notice that the recorded
  // window is no longer open.
  app.destroy_window("w2");
  EXPECT_EQ(window::last_document_label(app), "main") << "a closed window is not answered";
}

// This looks at which window has the focus now, not at the focus history. Unlike the document
// lookups it may answer "settings", either because that window is focused or because no document
// window is open.
TEST(WorkspaceWindowFocus, FocusedLabelPrefersTheFocusedWindowInLabelOrder) {
  struct Case {
    std::vector<std::pair<std::string, bool>> windows;  // label, focused
    std::optional<std::string> expected;
  };
  // With nothing focused, "w9" is chosen over "w10" and "settings": document windows come first,
  // in label order.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"w1", false}, {"main", false}}, "main"},
      {{{"settings", false}}, "settings"},
      {{{"main", false}, {"w1", true}}, "w1"},
      {{{"main", false}, {"settings", true}}, "settings"},
      {{{"w10", false}, {"w9", false}, {"settings", false}}, "w9"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    for (const auto& [label, focused] : c.windows) app.add_window(label, FakeWindow{.focused = focused});
    EXPECT_EQ(window::focused_label(app), c.expected) << testing::PrintToString(c.windows);
  }
}

// All three steps run whatever state the window is in.
TEST(WorkspaceWindowFocus, FocusUnminimisesShowsAndFocusesInThatOrder) {
  FakeApp app;
  app.add_window("w1", FakeWindow{.minimized = true});
  EXPECT_TRUE(window::focus(app, "w1"));
  EXPECT_THAT(app.actions(), ElementsAre("unminimize w1", "show w1", "focus w1"));
  auto w1 = app.window("w1");
  EXPECT_TRUE(w1->visible && w1->focused && !w1->minimized);

  app.clear_records();
  // The false return tells the caller that no such window is open; nothing is created in its
  // place.
  EXPECT_FALSE(window::focus(app, "w2"));
  EXPECT_THAT(app.actions(), IsEmpty());
}

// A hidden window is still waiting for its page to reveal it, and raising it early would show an
// unfinished page. The minimised window here also has visible left at its default, yet it counts
// as shown because minimised is enough.
TEST(WorkspaceWindowFocus, FocusIfShownLeavesAWindowItsPageHasNotShown) {
  FakeApp app;
  app.add_window("minimised", FakeWindow{.minimized = true});
  app.add_window("visible", shown_window());
  app.add_window("hidden");

  window::focus_if_shown(app, "minimised");
  window::focus_if_shown(app, "visible");
  window::focus_if_shown(app, "hidden");
  window::focus_if_shown(app, "gone");

  EXPECT_THAT(app.actions(), ElementsAre("unminimize minimised", "show minimised", "focus minimised",
                                         "unminimize visible", "show visible", "focus visible"));
  EXPECT_FALSE(app.window("hidden")->visible);
}

// The cycle is main, w2, w10, alpha, beta and wraps at both ends, so Next from "beta" gives "main"
// and Previous from "main" gives "beta".
TEST(WorkspaceWindowFocus, AdjacentWindowCyclesThroughDocumentWindows) {
  struct Case {
    const char* caller;
    window::WindowDirection direction;
    std::optional<std::string> focused;
  };
  using enum window::WindowDirection;
  // "alpha" and "beta" have equal keys and are ordered by text here, whereas first_document_label
  // keeps whichever it sees first.
  const Case cases[] = {
      {"main", Next, "w2"},
      {"w2", Next, "w10"},
      {"w10", Next, "alpha"},
      {"beta", Next, "main"},
      {"main", Previous, "beta"},
      {"w10", Previous, "w2"},
      {"alpha", Previous, "w10"},
      {"settings", Next, std::nullopt},  // the Settings window is not in the cycle
      {"gone", Previous, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeApp app;
    // Table order is scrambled; labels of equal key are ordered by their text.
    for (const char* label : {"beta", "w10", "settings", "main", "alpha", "w2"}) app.add_window(label);
    window::focus_adjacent_window(app, CallingWindow{c.caller}, c.direction);
    std::vector<std::string> expected;
    // For a caller outside the cycle the expected list stays empty: no window is focused as a
    // substitute.
    if (c.focused) expected = {"unminimize " + *c.focused, "show " + *c.focused, "focus " + *c.focused};
    EXPECT_EQ(app.actions(), expected) << c.caller;
  }

  // Without this rule the cycle would wrap from "main" to itself and raise the window needlessly.
  FakeApp single;
  single.add_window("main");
  single.add_window("settings");
  window::focus_adjacent_window(single, CallingWindow{"main"}, Next);
  EXPECT_THAT(single.actions(), IsEmpty()) << "one document window has no neighbour";
}

// Visibility stays false in both ways of opening, because the page shows its own window when ready
// and the reveal timer steps in if it does not.
TEST(WorkspaceWindowSpawn, BuildsHiddenDocumentWindows) {
  FakeApp& app = FakeApp::leaked();  // the reveal timers outlive the test

  // "w4" is given explicitly with a position; the next call picks its own label. Having "w4" open
  // does not affect that choice, so it gets "main".
  ASSERT_TRUE(window::spawn_window_at(app, "w4", fennowick_lib::platform::LogicalPoint{30, 40}).ok());
  ASSERT_TRUE(window::open_empty_window(app).ok());

  auto placed = app.window("w4")->config;
  EXPECT_EQ(placed.label, "w4");
  EXPECT_EQ(placed.page, "index.html");
  EXPECT_EQ(placed.title, "Fennowick");
  EXPECT_EQ(placed.width, 1000);
  EXPECT_EQ(placed.height, 760);
  ASSERT_TRUE(placed.position.has_value());
  EXPECT_EQ(placed.position->x, 30);
  EXPECT_EQ(placed.position->y, 40);
  // A position and centring exclude each other: this window has the first, and the one opened
  // without a point has the second.
  EXPECT_FALSE(placed.center);
  EXPECT_FALSE(placed.visible);
  EXPECT_TRUE(placed.resizable);
  EXPECT_FALSE(placed.background.has_value());
  EXPECT_FALSE(placed.drag_drop_enabled);
  EXPECT_EQ(placed.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(placed.hidden_title);
  ASSERT_TRUE(placed.traffic_light_position.has_value());
  EXPECT_EQ(placed.traffic_light_position->x, 20);
  EXPECT_EQ(placed.traffic_light_position->y, 22);

  auto centred = app.window("main");
  ASSERT_TRUE(centred.has_value()) << "the first empty window takes the free label main";
  EXPECT_FALSE(centred->config.position.has_value());
  EXPECT_TRUE(centred->config.center);
  EXPECT_FALSE(centred->visible);

  // A later "main" is an ordinary document window too.
  app.destroy_window("main");
  // Destroying "main" freed its label, so opening again returns to "main" and does not continue
  // with "w1".
  ASSERT_TRUE(window::open_new_window(app).ok());
  EXPECT_EQ(app.window("main")->config.width, 1000);

  // Leave nothing for the timers to reveal in a later test.
  for (const auto& label : app.window_labels()) app.destroy_window(label);
}

// The shell's error text has to reach the caller unchanged through the direct spawn, the automatic
// label and the focus fallback alike.
TEST(WorkspaceWindowSpawn, FailuresCarryTheShellText) {
  FakeApp app;
  // The refusal stays in force for the whole test, so the three creation attempts below all fail.
  app.fail_create_window("window creation refused");
  auto spawned = window::spawn_window_at(app, "w1", std::nullopt);
  ASSERT_FALSE(spawned.ok());
  EXPECT_EQ(spawned.error(), "window creation refused");

  auto opened = window::open_new_window(app);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "window creation refused");
  EXPECT_THAT(app.window_labels(), IsEmpty());

  // With no document window, focus_any_window opens one and reports its failure.
  app.add_window("settings");
  // The Settings window is open but does not satisfy the request, so a document window has to be
  // created.
  auto any = window::focus_any_window(app);
  ASSERT_FALSE(any.ok());
  EXPECT_EQ(any.error(), "window creation refused");
  // The fake records an attempt even when it is refused. "main" appears twice because the failed
  // attempt left no window behind and the label stayed free.
  EXPECT_THAT(app.actions(), ElementsAre("create w1", "create main", "create main"));
}

// "w3" comes earlier in the table and "settings" is already visible, yet "w1" is picked by label
// order among the document windows.
TEST(WorkspaceWindowSpawn, FocusAnyWindowFocusesTheFirstDocumentWindow) {
  FakeApp app;
  app.add_window("settings", shown_window());
  app.add_window("w3");
  app.add_window("w1", FakeWindow{.minimized = true});
  ASSERT_TRUE(window::focus_any_window(app).ok());
  EXPECT_THAT(app.actions(), ElementsAre("unminimize w1", "show w1", "focus w1"));
}

// The timer is the fallback for a page that never shows its window. It leaves the focus alone, as
// the user may be working elsewhere by then.
TEST(WorkspaceWindowReveal, ShowsASilentWindowWithAWarningButNoFocus) {
  LogCapture logs;
  FakeApp app;
  app.add_window("w1");
  auto started = std::chrono::steady_clock::now();
  // Joining waits for the timer thread, so the records are complete when read and the local app is
  // not destroyed while the thread still uses it.
  window::start_reveal_timer(app, "w1", std::chrono::milliseconds(30)).join();

  // A lower bound is all that can be tested reliably; a busy machine may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
  EXPECT_THAT(app.actions(), ElementsAre("show w1"));
  EXPECT_TRUE(app.window("w1")->visible);
  EXPECT_FALSE(app.window("w1")->focused);
  EXPECT_THAT(logs.lines(), ElementsAre(log_line("WARN", "Revealing window w1 after the frontend stayed silent")));
}

// When a timer runs out it looks at the window as it is then. One already shown and one that does
// not exist are both passed over without an action or a warning.
TEST(WorkspaceWindowReveal, LeavesShownAndClosedWindowsAlone) {
  LogCapture logs;
  FakeApp app;
  app.add_window("main");
  // The 50 ms leave time for the show_window call below to win; the check after joining relies on
  // that order.
  auto timer = window::start_reveal_timer(app, "main", std::chrono::milliseconds(50));
  // The page shows its own window before the timer runs out.
  window::show_window(app, CallingWindow{"main"});
  // No window "w1" was ever added, which stands for a window closed before its timer ran out.
  auto gone = window::start_reveal_timer(app, "w1", std::chrono::milliseconds(1));
  timer.join();
  gone.join();

  EXPECT_THAT(app.actions(), ElementsAre("show main", "focus main"));
  EXPECT_THAT(logs.lines(), IsEmpty());
}

// This is the command a page uses for its own window. Unlike focus it skips the unminimise step,
// so a window the user has minimised keeps that state.
TEST(WorkspaceWindowCommands, ShowWindowShowsAndFocusesWithoutUnminimising) {
  FakeApp app;
  app.add_window("w1", FakeWindow{.minimized = true});
  window::show_window(app, CallingWindow{"w1"});
  EXPECT_THAT(app.actions(), ElementsAre("show w1", "focus w1"));
  EXPECT_TRUE(app.window("w1")->minimized);
  // A caller without a window is not an error.
  window::show_window(app, CallingWindow{"gone"});
}

// A missing store reads as nothing waiting, so a page asking at startup gets an empty answer and
// not an error.
TEST(WorkspaceWindowCommands, PullCommandsWithoutTheirStores) {
  FakeApp app;
  EXPECT_EQ(window::get_window_target(app, CallingWindow{"main"}), std::nullopt);
  EXPECT_THAT(window::take_pending_files(app, CallingWindow{"main"}), IsEmpty());
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"main"}), IsEmpty());
}

// The accepted texts are the lower-case names. An unknown word and a value of the wrong type give
// different messages, and neither falls back to a direction.
TEST(WorkspaceWindowCommands, DirectionArgument) {
  using fennowick_lib::base::json::Json;
  using fennowick_lib::base::json::read;
  EXPECT_EQ(read<window::WindowDirection>(Json("next")).value(), window::WindowDirection::Next);
  EXPECT_EQ(read<window::WindowDirection>(Json("previous")).value(), window::WindowDirection::Previous);
  EXPECT_EQ(read<window::WindowDirection>(Json("up")).error(), "unknown variant `up`, expected `next` or `previous`");
  EXPECT_EQ(read<window::WindowDirection>(Json(1)).error(), "invalid type: integer `1`, expected string or map");
}

// Gives three windows a target, a pending file and a tab each, so a test can see both that the
// closed window's entries go and that the others stay. The references need app to be declared
// before them, because members are initialised in declaration order.
class WorkspaceForgetWindow : public testing::Test {
 protected:
  WorkspaceForgetWindow()
      : targets(app.manage_new<window::WindowTargets>()),
        roots_table(app.manage_new<roots::WindowRoots>()),
        files(app.manage_new<handoff::PendingFiles>()),
        tabs(app.manage_new<handoff::TabHandoffs>()),
        focus_record(app.manage_new<window::DocumentFocus>()) {
    for (const char* label : {"main", "w1", "w2"}) {
      app.add_window(label);
      targets.assign(label, window::WindowLaunch::new_file());
      files.push(label, std::string("/notes/") + label + ".md");
      // An empty object is the smallest payload that passes the rule that a tab must be a JSON
      // object, so routing does not drop it.
      tabs.push(label, "{}");
    }
  }

  roots::OpenRoot vault{std::string(64, 'a'), "/vaults/v", roots::RootKind::Vault};
  FakeApp app;
  window::WindowTargets& targets;
  roots::WindowRoots& roots_table;
  handoff::PendingFiles& files;
  handoff::TabHandoffs& tabs;
  window::DocumentFocus& focus_record;
};

// The order inside forget_window is what counts here: the stores are cleared and their locks
// released first, and the session event goes out afterwards. A listener reacting to the event can
// then use the stores without blocking or seeing old state.
TEST_F(WorkspaceForgetWindow, ClearsEveryStoreAndPassesTheSessionLast) {
  LogCapture logs;
  // The claim returns whether the window holds the session of that root. The first claimant gets
  // true and later ones false; "w1" claims after "w2", which makes it the heir.
  ASSERT_TRUE(roots_table.claim(vault, "main"));
  ASSERT_FALSE(roots_table.claim(vault, "w2"));
  ASSERT_FALSE(roots_table.claim(vault, "w1"));
  window::note_window_focused(app, "main");

  bool stores_free_and_cleared = false;
  // The callback sees each emitted event, so it filters for the session event and inspects the
  // stores at that very moment, not after forget_window has returned.
  app.on_emit([&](const auto& emitted) {
    if (emitted.event != "window_session_granted") return;
    // Another thread must get every lock while the event goes out, and see the work done.
    auto probe = std::async(std::launch::async, [&] {
      return !targets.get("main") && files.take("main").empty() && tabs.take("main").empty() && !focus_record.get() &&
             !roots_table.get("main") && roots_table.get("w1")->holds_session;
    });
    // A store lock still held by the emitting thread would keep the probe from finishing, and the
    // two-second limit turns that into a false result. The flag also stays false if the event is
    // never sent.
    stores_free_and_cleared = probe.wait_for(std::chrono::seconds(2)) == std::future_status::ready && probe.get();
  });
  // The window is removed from the table before it is forgotten, so main's leftover tab cannot be
  // routed back to it.
  app.destroy_window("main");
  window::forget_window(app, "main");
  // The tab main never took goes back to routing on a worker, which tells w1 last.
  ASSERT_TRUE(eventually([&] { return !events_named(app, "window_receive_tab").empty(); }));

  EXPECT_TRUE(stores_free_and_cleared);
  EXPECT_THAT(events_named(app, "window_session_granted"), ElementsAre("w1")) << "the window claimed last inherits";
  EXPECT_THAT(logs.lines(), Contains(log_line("INFO", "Window w1 inherited the session main held")));

  // The other windows keep their work; w1 also holds the tab main left.
  EXPECT_TRUE(targets.get("w1").has_value());
  EXPECT_THAT(files.take("w2"), ElementsAre("/notes/w2.md"));
  // One tab is w1's own from the fixture and the other is the one "main" left, so the hand-over
  // adds to the queue and does not replace it.
  EXPECT_THAT(tabs.take("w1"), ElementsAre("{}", "{}"));

  // A new window under the old label starts empty.
  app.add_window("main");
  // The pull commands are used here, as a new page would use them, to show that the reused label
  // brings back no target, file or tab.
  EXPECT_EQ(window::get_window_target(app, CallingWindow{"main"}), std::nullopt);
  EXPECT_THAT(window::take_pending_files(app, CallingWindow{"main"}), IsEmpty());
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"main"}), IsEmpty());
}

// "w1" claimed second and so holds no session: its closing has nothing to pass on. The focus
// record names "main" and must survive, since clearing it is right just when the closing window is
// the recorded one.
TEST_F(WorkspaceForgetWindow, KeepsAnotherWindowsFocusAndSendsNothingWithoutSession) {
  roots_table.claim(vault, "main");
  roots_table.claim(vault, "w1");
  window::note_window_focused(app, "main");
  window::forget_window(app, "w1");
  // Routing the leftover tab happens on a worker; waiting for its event keeps the checks and the
  // teardown of the fixture from running ahead of it.
  ASSERT_TRUE(eventually([&] { return !events_named(app, "window_receive_tab").empty(); }));

  EXPECT_EQ(focus_record.get(), "main");
  EXPECT_THAT(events_named(app, "window_session_granted"), IsEmpty());
  EXPECT_FALSE(targets.get("w1").has_value());
  EXPECT_TRUE(roots_table.get("main")->holds_session);
}

// Both calls must tolerate an app on which no store was managed, and send no event.
TEST(WorkspaceForgetWindowWithoutStores, DoesNothing) {
  FakeApp app;
  app.add_window("main");
  window::forget_window(app, "main");
  window::note_window_focused(app, "main");
  EXPECT_THAT(app.events(), IsEmpty());
}
