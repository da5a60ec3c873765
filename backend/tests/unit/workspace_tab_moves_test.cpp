// Where a dragged tab lands, and how it reaches another window or a new one: over a fake window
// table with frames, visibility and claimed roots.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/window.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace window = fennowick_lib::features::workspace::window;
namespace roots = fennowick_lib::features::workspace::roots;
namespace handoff = fennowick_lib::features::workspace::handoff;
using fennowick_lib::base::json::Json;
using fennowick_lib::platform::WindowFrame;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using testing::ElementsAre;
using testing::IsEmpty;
using Kind = window::TabDropTarget::Kind;

namespace {

// Log target used to filter captured lines, so messages from other modules cannot disturb the
// exact comparisons.
constexpr const char* kTabMovesTarget = "fennowick_lib::features::workspace::window";
// Compared as text after a hand-off: parsing and writing the tab again with other spacing or key
// order would break the tests even if the data stayed equal.
const std::string kTab = R"({"entry":{"path":"notes/a.md","title":"A"},"is_active":true})";

// Visibility is set explicitly because the hit test passes over hidden windows; a frame alone
// would not make a drop target.
FakeWindow frame_at(double x, double y, double width, double height) {
  FakeWindow window;
  window.visible = true;
  window.frame = WindowFrame{x, y, width, height};
  return window;
}

// The references point into stores owned by app. Members are initialised in declaration order, so
// app has to stay declared above them. Managing the stores here does not claim any root; tests
// that need claims call lay_out.
class TabMoves : public testing::Test {
 protected:
  TabMoves()
      : targets(app.manage_new<window::WindowTargets>()),
        window_roots(app.manage_new<roots::WindowRoots>()),
        files(app.manage_new<handoff::PendingFiles>()),
        tabs(app.manage_new<handoff::TabHandoffs>()) {}

  // Windows in table order; "main" drags. A and B are two vaults.
  void lay_out() {
    // w1 comes before the dragging window in the table and overlaps it on x 300..400.
    app.add_window("w1", frame_at(300, 0, 400, 300));
    // Covers x 0..400 and y 0..300, so the strip at x 300..400 belongs to "w1" as well. A drop
    // there must still count as the source's own frame.
    app.add_window("main", frame_at(0, 0, 400, 300));
    app.add_window("w2", frame_at(500, 100, 400, 300));  // overlaps w1 on x 500..700, y 100..300
    app.add_window("w3", frame_at(0, 400, 400, 300));    // vault B
    app.add_window("settings", frame_at(1000, 0, 300, 300));
    // The order of these claims matters: it is the stacking order used where windows of one root
    // overlap. "settings" gets no claim on purpose, which makes it a visible window without a
    // root.
    window_roots.claim(vault_a, "main");
    window_roots.claim(vault_a, "w2");
    window_roots.claim(vault_a, "w1");  // claimed last
    window_roots.claim(vault_b, "w3");
  }

  window::TabDropTarget drop(double x, double y, const char* from = "main") {
    return window::resolve_tab_drop_target(app, CallingWindow{from}, x, y);
  }

  roots::OpenRoot vault_a{std::string(64, 'a'), "/vaults/a", roots::RootKind::Vault};
  roots::OpenRoot vault_b{std::string(64, 'b'), "/vaults/b", roots::RootKind::Vault};
  // Built windows start reveal timers that may outlive the test.
  FakeApp& app = FakeApp::leaked();
  window::WindowTargets& targets;
  roots::WindowRoots& window_roots;
  handoff::PendingFiles& files;
  handoff::TabHandoffs& tabs;
};

}  // namespace

// The rules form a sequence: a point in the source's own frame wins, then windows under the point
// are judged by their root, and a point over no usable window asks for a new one. Frames are
// half-open, so left and top edges belong to a window while right and bottom edges do not.
TEST_F(TabMoves, DropTargetRules) {
  lay_out();
  app.add_window("w4", frame_at(0, 800, 100, 100));
  app.update_window("w4", [](FakeWindow& w) { w.visible = false; });
  app.add_window("w5", frame_at(200, 800, 100, 100));
  app.update_window("w5", [](FakeWindow& w) { w.minimized = true; });
  app.add_window("w6", frame_at(400, 800, 100, 100));
  app.update_window("w6", [](FakeWindow& w) { w.frame.reset(); });
  // All three claim the dragging window's root, so being hidden, minimised or without a frame is
  // the sole reason each is passed over.
  window_roots.claim(vault_a, "w4");
  window_roots.claim(vault_a, "w5");
  window_roots.claim(vault_a, "w6");

  struct Case {
    const char* name;
    double x, y;
    window::TabDropTarget expected;
  };
  // For (600, 150), "w1" spans x 300..700 and y 0..300 and "w2" spans x 500..900 and y 100..400,
  // so both contain it and the later claim of "w1" decides. At (500, 350) "w1" has already ended
  // at y 300, which leaves "w2". At x 900 the right edge of "w2" is 500 + 400, so the point is
  // outside.
  const std::vector<Case> cases = {
      {"own frame", 10, 10, {Kind::Source, ""}},
      {"own frame where it overlaps a window of the same root", 350, 10, {Kind::Source, ""}},
      {"another window of the root", 450, 10, {Kind::Window, "w1"}},
      {"two windows of the root overlap: the one claimed last", 600, 150, {Kind::Window, "w1"}},
      {"a window of another vault", 10, 500, {Kind::Refused, "", std::string(window::kDropOnOtherRoot)}},
      {"the Settings window", 1100, 10, {Kind::Refused, "", std::string(window::kDropOnWindowWithoutRoot)}},
      {"a hidden window", 50, 850, {Kind::NewWindow, ""}},
      {"a minimised window", 250, 850, {Kind::NewWindow, ""}},
      {"a window whose frame cannot be read", 450, 850, {Kind::NewWindow, ""}},
      {"empty screen", 2000, 2000, {Kind::NewWindow, ""}},
      {"a left edge is inside", 500, 350, {Kind::Window, "w2"}},
      {"a top edge is inside", 800, 100, {Kind::Window, "w2"}},
      {"a right edge is outside", 900, 200, {Kind::NewWindow, ""}},
      {"a bottom edge is outside", 800, 400, {Kind::NewWindow, ""}},
      {"the right edge of one window is outside, the other is hit", 700, 200, {Kind::Window, "w2"}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(drop(test.x, test.y), test.expected) << test.name;
  }

  // Focus stamps a window anew: now w2 wins where both lie.
  window::note_window_focused(app, "w2");
  // The same point gave "w1" above. This also rules out table order as the tie-break, since "w1"
  // stands first in the table both times.
  EXPECT_EQ(drop(600, 150), (window::TabDropTarget{Kind::Window, "w2"}));
  // A window that claimed no root answers "source" wherever the point is.
  app.add_window("w7", frame_at(0, 0, 10, 10));
  // The point is far outside the 10 by 10 frame of "w7" and lies over two other windows, yet no
  // move is offered: without a claim there is no root to match them against.
  EXPECT_EQ(drop(600, 150, "w7"), (window::TabDropTarget{Kind::Source, ""}));
}

// The label appears in the JSON for a window target and the reason for a refusal; empty fields are
// left out and not sent as empty strings.
TEST_F(TabMoves, DropTargetJsonAndMissingRootTable) {
  EXPECT_EQ(Json(window::TabDropTarget{Kind::Source, ""}).dump(), R"({"kind":"source"})");
  EXPECT_EQ(Json(window::TabDropTarget{Kind::Window, "w1"}).dump(), R"({"kind":"window","label":"w1"})");
  EXPECT_EQ(Json(window::TabDropTarget{Kind::NewWindow, ""}).dump(), R"({"kind":"new_window"})");
  EXPECT_EQ(Json(window::TabDropTarget{Kind::Refused, "", "No"}).dump(), R"({"kind":"refused","reason":"No"})");
  FakeApp bare;
  bare.add_window("main", frame_at(0, 0, 10, 10));
  // The point is inside main's own frame, which would normally mean "source". With no WindowRoots
  // store the answer is a new window, in contrast to an existing store in which the caller has no
  // claim.
  EXPECT_EQ(window::resolve_tab_drop_target(bare, CallingWindow{"main"}, 1, 1).kind, Kind::NewWindow);
}

// The tab travels through the queue and not through the event: the sender stores it, tells the
// receiver, and the receiver pulls it with take_handed_off_tabs.
TEST_F(TabMoves, MoveQueuesTheTabUnchangedTellsAndFocusesTheReceiver) {
  lay_out();
  // Minimising the receiver checks that a move also brings back a window the user cannot see.
  app.update_window("w1", [](FakeWindow& w) { w.minimized = true; });
  app.clear_records();
  ASSERT_TRUE(window::move_tab_to_window(app, CallingWindow{"main"}, "w1", kTab).ok());
  EXPECT_THAT(app.actions(), ElementsAre("unminimize w1", "show w1", "focus w1"));
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "w1");
  EXPECT_EQ(events[0].event, "window_receive_tab");
  // A null payload keeps the queue as the one source of the tab, so a receiver that misses the
  // event can still collect it later.
  EXPECT_TRUE(events[0].payload.is_null());
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"w1"}), ElementsAre(kTab));
}

// Each check has to pass before anything is queued or sent, otherwise a refused tab could turn up
// in a window while still open in its source.
TEST_F(TabMoves, MoveRefusalsQueueNothing) {
  lay_out();
  app.add_window("w8", frame_at(0, 0, 1, 1));  // no root claimed
  struct Case {
    const char* label;
    std::string tab;
    std::string error;
  };
  // "w3" has claimed another vault and "w8" nothing, and both get the same message because neither
  // shows main's root. "[1]" is valid JSON and fails on the separate rule that a tab is an object.
  const std::vector<Case> cases = {
      {"w9", kTab, "window w9 is gone"},
      {"w3", kTab, "window w3 does not show the root of window main"},
      {"w8", kTab, "window w8 does not show the root of window main"},
      {"w1", "not json", "invalid tab payload: expected ident at line 1 column 2"},
      {"w1", "[1]", "invalid tab payload: the tab must be a JSON object"},
  };
  for (const auto& test : cases) {
    auto moved = window::move_tab_to_window(app, CallingWindow{"main"}, test.label, test.tab);
    ASSERT_FALSE(moved.ok()) << test.label;
    EXPECT_EQ(moved.error(), test.error) << test.label;
  }
  EXPECT_THAT(app.events(), IsEmpty());
  // The queues are read directly from the store, since take_handed_off_tabs drops malformed tabs
  // and would hide one that had been queued.
  for (const char* label : {"w1", "w3", "w8", "w9"}) EXPECT_THAT(tabs.take(label), IsEmpty()) << label;

  FakeApp bare;
  bare.add_window("w1");
  // This app has no root table either, so the error also shows which missing store is reported.
  EXPECT_EQ(window::move_tab_to_window(bare, CallingWindow{"main"}, "w1", kTab).error(), "tab handoffs unavailable");
}

// The new window gets its root, its position and its tab before its page runs: the root through
// WindowTargets, the tab through the hand-off queue under the new label.
TEST_F(TabMoves, DetachOpensAWindowOnTheClaimedRootAwaitingTheTab) {
  lay_out();
  // The page's idea of its root is stale; the claimed one counts.
  roots::LaunchRoot stale{std::string(64, 'c'), "/vaults/old", roots::RootKind::Vault};
  auto label = window::detach_tab_to_new_window(app, CallingWindow{"main"}, stale, kTab, 120.0, 80.0);
  ASSERT_TRUE(label.ok()) << label.error();
  // "main", "w1", "w2" and "w3" are open, so "w4" is the first free label; the Settings window
  // does not count.
  EXPECT_EQ(*label, "w4");
  auto target = targets.get("w4");
  ASSERT_TRUE(target.has_value());
  // The root is vault A, which "main" claimed, and not the stale root passed in. The awaiting_tabs
  // flag tells the new page that tabs are queued for it.
  EXPECT_EQ(Json(*target).dump(), R"({"kind":"root","root":{"root_id":")" + vault_a.root_id +
                                      R"(","root_path":"/vaults/a","root_kind":"vault"},"awaiting_tabs":true})");
  auto built = app.window("w4");
  ASSERT_TRUE(built.has_value());
  ASSERT_TRUE(built->config.position.has_value());
  EXPECT_EQ(built->config.position->x, 120.0);
  EXPECT_EQ(built->config.position->y, 80.0);
  EXPECT_FALSE(built->config.center);
  EXPECT_THAT(app.events(), IsEmpty()) << "the new page takes its tabs when it starts";
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"w4"}), ElementsAre(kTab));

  // Without both coordinates the shell centres the window.
  auto centred = window::detach_tab_to_new_window(app, CallingWindow{"main"}, stale, kTab, 120.0, std::nullopt);
  ASSERT_TRUE(centred.ok());
  // An x of 120 without a y is discarded as a whole and not combined with a default.
  EXPECT_FALSE(app.window(*centred)->config.position.has_value());
  EXPECT_TRUE(app.window(*centred)->config.center);
}

// Target and tab are stored under "w4" before the window exists. If creation fails they must be
// withdrawn, because the label stays free and is handed to the next window.
TEST_F(TabMoves, ADetachedWindowThatCannotBeBuiltLeavesNothingBehind) {
  lay_out();
  LogCapture logs;
  app.fail_create_window("no display");
  roots::LaunchRoot root{vault_a.root_id, vault_a.root_path, roots::RootKind::Vault};
  auto label = window::detach_tab_to_new_window(app, CallingWindow{"main"}, root, kTab, std::nullopt, std::nullopt);
  ASSERT_FALSE(label.ok());
  EXPECT_EQ(label.error(), "no display");
  EXPECT_FALSE(targets.get("w4").has_value());
  EXPECT_THAT(tabs.take("w4"), IsEmpty()) << "the next window labelled w4 must not receive the tab";
  // The line is logged before the build is tried, so it appears even though no window came of it.
  EXPECT_THAT(logs.lines_of(kTabMovesTarget), ElementsAre("INFO Detaching a tab into window w4 on /vaults/a"));

  struct Case {
    const char* from;
    std::string tab;
    std::string error;
  };
  app.add_window("w8");
  // "w8" is refused although a valid root is passed in: the page's root does not stand in for a
  // claim. Both errors come from checks made ahead of window creation, which would answer "no
  // display".
  const std::vector<Case> cases = {
      {"w8", kTab, "window w8 has claimed no root"},
      {"main", "", "invalid tab payload: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(window::detach_tab_to_new_window(app, CallingWindow{test.from}, root, test.tab, 1.0, 1.0).error(),
              test.error);
  }
}

// Entries are judged one by one when taken, so a malformed tab costs nothing but itself and the
// good ones keep their order and exact text.
TEST_F(TabMoves, TakingHandedOffTabsDropsOnlyTheBadOnes) {
  LogCapture logs;
  // Pushing straight into the store bypasses the payload check in move_tab_to_window, which would
  // have refused the two bad entries. The unfinished object is nine characters long, which is
  // where column 9 in the warning comes from.
  tabs.push("w1", kTab);
  tabs.push("w1", "{\"entry\":");
  tabs.push("w1", "\"text\"");
  tabs.push("w1", R"({"entry":{"path":"b.md"},"is_active":false})");
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"w1"}),
              ElementsAre(kTab, R"({"entry":{"path":"b.md"},"is_active":false})"));
  EXPECT_THAT(
      logs.lines_of(kTabMovesTarget),
      ElementsAre("WARN Dropping a tab handed to window w1: invalid tab payload: EOF while parsing a value at "
                  "line 1 column 9",
                  "WARN Dropping a tab handed to window w1: invalid tab payload: the tab must be a JSON object"));
  // The rejected entries left the queue with the others; they are not kept for another attempt.
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"w1"}), IsEmpty());
}
