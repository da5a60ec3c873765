/*
 * Follows a file or vault from its path to a window. route_to_window resolves the path to a root,
 * looks for a window that is opening or showing that root, and creates one if there is none; with
 * its last argument false, an empty main window may be taken first. Content travels through shared
 * state, not through these events' names: WindowTargets holds what a window starts with,
 * PendingFiles and TabHandoffs what it is to take later. Windows that are gone must not attract
 * files, and forget_window passes on what such a window never took.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/service.hpp"
#include "features/workspace/window.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace window = fennowick_lib::features::workspace::window;
namespace roots = fennowick_lib::features::workspace::roots;
namespace handoff = fennowick_lib::features::workspace::handoff;
namespace workspace = fennowick_lib::features::workspace::service;
namespace storage = fennowick_lib::shared::storage;
namespace fs = std::filesystem;
using fennowick_lib::test_support::EmittedEvent;
using fennowick_lib::test_support::eventually;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// LogCapture filters by this text, so it has to match the target that the routing code logs under.
constexpr const char* routing_target = "fennowick_lib::features::workspace::window";

// Turns each event into label and name, for example "main window_open_file", with "*" for an event
// without a label. Payloads are left out, so checks built on this do not cover them.
std::vector<std::string> described(const std::vector<EmittedEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& event : events) lines.push_back(event.label.value_or("*") + " " + event.event);
  return lines;
}

// Windows are built by the fake and reveal timers outlive the test, so the handle is never freed.
class Routing : public testing::Test {
 protected:
  // The reference members can be bound here because manage_new hands back the managed object.
  // TabHandoffs has no member; the tests that need it fetch it through app.state.
  Routing()
      : app(FakeApp::leaked()),
        targets(app.manage_new<window::WindowTargets>()),
        window_roots(app.manage_new<roots::WindowRoots>()),
        files(app.manage_new<handoff::PendingFiles>()) {
    app.manage_new<handoff::TabHandoffs>();
    app.manage_new<window::DocumentFocus>();
    app.manage_new<workspace::RootRegistry>();
    app.set_app_data_dir(tmp / "data");
    fs::create_directories(tmp / "data" / "fennowick");
    fs::create_directories(vault / "sub");
    fs::create_directories(tmp / "loose");
    // a.md and b.md lie in the vault registered below, c.md outside it, so c.md gets its parent
    // folder "loose" as its root.
    for (const auto& file : {vault / "a.md", vault / "sub" / "b.md", tmp / "loose" / "c.md"}) write_text(file, "x");
    storage::VaultStore store;
    store.vaults.push_back(storage::VaultEntry{storage::Vault{vault_id, vault.string(), "vault", 1}, 1});
    // EXPECT, since the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(storage::save_store_at(tmp / "data" / "fennowick" / "vaults.json", store).ok());
  }

  // The note is given relative to the vault root, as in "sub/b.md".
  roots::OpenedFile vault_file(const std::string& note) const {
    return roots::OpenedFile{vault_id, vault.string(), roots::RootKind::Vault, note};
  }

  // Members are initialised in this order. vault and vault_id are built from tmp, so tmp has to
  // stay ahead of them.
  TempFolder tmp;
  fs::path vault = tmp / "vault";
  std::string vault_id = storage::vault_id_for_path((tmp / "vault").string());
  FakeApp& app;
  window::WindowTargets& targets;
  roots::WindowRoots& window_roots;
  handoff::PendingFiles& files;
};

}  // namespace

TEST_F(Routing, AtLaunchTheEmptyMainWindowTakesTheFirstFileAndItsRootsLaterOnes) {
  LogCapture log;
  app.add_window("main");
  // A relative path is resolved against the given folder, so "a.md" becomes the vault's a.md. The
  // absolute path in the next call needs no folder.
  ASSERT_TRUE(window::route_to_window(app, "a.md", vault.string(), false).ok());
  ASSERT_TRUE(window::route_to_window(app, (vault / "sub" / "b.md").string(), std::nullopt, false).ok());

  // The first file becomes what main starts with. By the second, main already has a target for the
  // same root, so b.md waits in PendingFiles instead of replacing it.
  EXPECT_EQ(targets.get("main"), window::WindowLaunch::file(vault_file("a.md")));
  EXPECT_THAT(files.take("main"), ElementsAre((vault / "sub" / "b.md").string()));
  EXPECT_THAT(described(app.events()), ElementsAre("main window_target_assigned", "main window_open_file"));
  // The first file showed the window, so the second focuses it too; no second window opens.
  EXPECT_THAT(app.actions(),
              ElementsAre("unminimize main", "show main", "focus main", "unminimize main", "show main", "focus main"));
  EXPECT_THAT(log.lines_of(routing_target),
              ElementsAre("INFO Assigning " + vault.string() + "/a.md to the empty main window",
                          "INFO Window main is already opening " + vault.string(),
                          "INFO Handing " + (vault / "sub" / "b.md").string() + " to window main"));
}

TEST_F(Routing, AtLaunchAFileOfAnotherRootOpensANewWindow) {
  app.add_window("main");
  ASSERT_TRUE(window::route_to_window(app, (vault / "a.md").string(), std::nullopt, false).ok());
  // main is no longer empty and is opening the vault, so it cannot take a file whose root is
  // "loose".
  ASSERT_TRUE(window::route_to_window(app, (tmp / "loose" / "c.md").string(), std::nullopt, false).ok());
  std::string loose = (tmp / "loose").string();
  // No vault contains c.md, so its parent folder is the root and the id is derived from that
  // folder's path.
  EXPECT_EQ(targets.get("w1"), window::WindowLaunch::file(roots::OpenedFile{storage::vault_id_for_path(loose), loose,
                                                                            roots::RootKind::Folder, "c.md"}));
  ASSERT_TRUE(app.window("w1").has_value());
  EXPECT_FALSE(app.window("w1")->visible) << "the page shows its own window";
  EXPECT_THAT(described(app.events()), ElementsAre("main window_target_assigned"));
  // Routing also records the folder root. It is not in the vault store, so this record is what
  // turns its id back into a path.
  EXPECT_TRUE(workspace::resolve_registered_root(app, storage::vault_id_for_path(loose)).has_value());
}

TEST_F(Routing, LaterFilesGoToTheWindowThatShowedTheirRootLast) {
  LogCapture log;
  app.add_window("main", FakeWindow{.visible = true});
  app.add_window("w1", FakeWindow{.visible = true});
  roots::OpenRoot shown{vault_id, vault.string(), roots::RootKind::Vault};
  // A claim counts as showing the root too: after these two main is the newest, and the touch puts
  // w1 ahead again.
  window_roots.claim(shown, "w1");
  window_roots.claim(shown, "main");
  window_roots.touch("w1");

  ASSERT_TRUE(window::route_to_window(app, (vault / "a.md").string(), std::nullopt, true).ok());
  EXPECT_THAT(files.take("w1"), ElementsAre((vault / "a.md").string()));
  EXPECT_THAT(described(app.events()), ElementsAre("w1 window_open_file"));
  EXPECT_THAT(app.actions(), ElementsAre("unminimize w1", "show w1", "focus w1"));
  EXPECT_FALSE(targets.get("main").has_value()) << "with reuse on, the empty main window is not special";
}

TEST_F(Routing, AFileOfARootNobodyShowsGetsANewWindowWithoutAnEvent) {
  LogCapture log;
  app.add_window("main", FakeWindow{.visible = true});
  targets.assign("main", window::WindowLaunch::new_file());
  // main has a target and shows another root, so the vault's file must not land there.
  window_roots.claim({"other", "/elsewhere", roots::RootKind::Folder}, "main");
  ASSERT_TRUE(window::route_to_window(app, (vault / "sub" / "b.md").string(), std::nullopt, true).ok());
  EXPECT_EQ(targets.get("w1"), window::WindowLaunch::file(vault_file("sub/b.md")));
  // The new window's file is in its target, so no event is sent for it.
  EXPECT_THAT(app.events(), IsEmpty());
  EXPECT_THAT(app.actions(), ElementsAre("create w1"));
  EXPECT_THAT(log.lines_of(routing_target), ElementsAre("INFO Opening window w1 for " + vault.string() + "/sub/b.md"));
}

TEST_F(Routing, WindowsThatAreGoneAreSkippedAndTheirTargetsReleased) {
  // The newest window of the root is gone, and so is the window that was opening it.
  window_roots.claim({vault_id, vault.string(), roots::RootKind::Vault}, "w5");
  targets.assign("w7", window::WindowLaunch::file(vault_file("a.md")));
  // Labels in the tables are checked against the windows that exist, and neither w5 nor w7 was
  // added to the app. With no window at all, the new one is called main rather than w1.
  ASSERT_TRUE(window::route_to_window(app, (vault / "a.md").string(), std::nullopt, true).ok());
  EXPECT_FALSE(targets.get("w7").has_value());
  EXPECT_EQ(targets.get("main"), window::WindowLaunch::file(vault_file("a.md")));
  EXPECT_THAT(app.actions(), ElementsAre("create main"));
  // The file must not be queued for w5, where no window is left to take it.
  EXPECT_THAT(files.take("w5"), IsEmpty());
}

TEST_F(Routing, AWindowThatCouldNotBeBuiltLeavesNoTargetBehind) {
  app.fail_create_window("no display");
  auto routed = window::route_to_window(app, (vault / "a.md").string(), std::nullopt, true);
  ASSERT_FALSE(routed.ok());
  EXPECT_EQ(routed.error(), "no display");
  EXPECT_FALSE(targets.get("main").has_value());
  // The failed window must not be found here, or it would pass for one that is still opening the
  // vault.
  EXPECT_FALSE(window::label_awaiting_root(app, vault_id).has_value());
  // Opening a window for a new file has to clean up after a failure in the same way.
  EXPECT_EQ(window::open_window_for_new_file(app).error(), "no display");
  EXPECT_FALSE(targets.get("main").has_value());
}

TEST_F(Routing, PathsThatCannotBeOpenedTouchNoWindow) {
  app.add_window("main");
  struct Case {
    std::string path;
    std::optional<std::string> cwd;
    std::string error;
  };
  // The folder is joined to a relative path and ignored for an absolute one. A directory exists
  // but is refused all the same.
  const Case cases[] = {
      {"notes/gone.md", "/home/u/docs", "not_found:/home/u/docs/notes/gone.md"},
      {(tmp / "gone.md").string(), "/ignored", "not_found:" + (tmp / "gone.md").string()},
      {vault.string(), std::nullopt, vault.string() + " is not a file"},
  };
  for (const auto& c : cases) {
    auto routed = window::route_to_window(app, c.path, c.cwd, false);
    ASSERT_FALSE(routed.ok()) << c.path;
    EXPECT_EQ(routed.error(), c.error);
  }
  // main is empty and the last argument was false, which is the case in which a good file would
  // have changed it.
  EXPECT_THAT(app.actions(), IsEmpty());
  EXPECT_THAT(app.events(), IsEmpty());
  EXPECT_FALSE(targets.get("main").has_value());

  // Missing state comes back as an error. Adding one state at a time shows the order in which they
  // are asked for: targets first, then roots.
  FakeApp bare;
  bare.set_app_data_dir(tmp / "data");
  EXPECT_EQ(window::route_to_window(bare, (vault / "a.md").string(), std::nullopt, true).error(),
            "window targets unavailable");
  bare.manage_new<window::WindowTargets>();
  EXPECT_EQ(window::route_to_window(bare, (vault / "a.md").string(), std::nullopt, true).error(),
            "window roots unavailable");
}

TEST_F(Routing, ConcurrentRoutingsNeverShareANewLabel) {
  // 12 files share the folder "loose" and 12 lie in folders of their own, so 24 threads should end
  // with 13 windows.
  constexpr int kRoots = 12;
  for (int i = 0; i < kRoots; ++i) write_text(tmp / "loose" / ("r" + std::to_string(i) + ".md"), "x");
  for (int i = 0; i < kRoots; ++i) {
    fs::create_directories(tmp / ("root" + std::to_string(i)));
    write_text(tmp / ("root" + std::to_string(i)) / "n.md", "x");
  }
  // Slow creation stretches the time in which a window is being built, which makes the threads
  // more likely to overlap.
  app.delay_create_window(std::chrono::milliseconds(5));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kRoots; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      // Off the main thread, as the command's workers are.
      if (!window::route_to_window(app, (tmp / ("root" + std::to_string(i)) / "n.md").string(), std::nullopt, true))
        ++failures;
    });
    threads.emplace_back([&, i] {
      if (!window::route_to_window(app, (tmp / "loose" / ("r" + std::to_string(i))).string() + ".md", std::nullopt,
                                   true))
        ++failures;
    });
  }
  // The results are read after the joins, when no thread is routing any more.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  // One window per root: each of the new roots, and one for the shared folder "loose".
  auto labels = app.window_labels();
  EXPECT_EQ(labels.size(), static_cast<std::size_t>(kRoots + 1));
  EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size());
  std::size_t creates = 0;
  for (const auto& action : app.actions()) creates += action.starts_with("create ");
  EXPECT_EQ(creates, labels.size()) << "no creation was refused for a taken label";
  std::string loose_id = storage::vault_id_for_path((tmp / "loose").string());
  auto loose_labels = targets.labels_with_root(loose_id);
  ASSERT_EQ(loose_labels.size(), 1u);
  // One of the 12 files is the window's own target, which leaves 11 in its queue.
  EXPECT_EQ(files.take(loose_labels[0]).size(), static_cast<std::size_t>(kRoots - 1))
      << "every later file of the folder joins the window opening it";
}

TEST_F(Routing, VaultWindowsAreFocusedWhenShownAndOpenedOtherwise) {
  LogCapture log;
  std::string canonical = vault.string();
  // The detour through "sub/.." must reduce to the plain vault path, since the id is derived from
  // the path and another spelling would give another id.
  ASSERT_TRUE(window::open_window_for_vault(app, (vault / "sub" / "..").string()).ok());
  auto expected = window::WindowLaunch::root(roots::LaunchRoot{vault_id, canonical, roots::RootKind::Vault}, false);
  EXPECT_EQ(targets.get("main"), expected);
  // Asked again while the window is still opening: nothing new.
  ASSERT_TRUE(window::open_window_for_vault(app, canonical).ok());
  // The target alone, without a claim, is enough to mark main as opening the vault.
  EXPECT_THAT(app.window_labels(), ElementsAre("main"));

  window_roots.claim({vault_id, canonical, roots::RootKind::Vault}, "main");
  // Cleared so that the action list below holds just what the next call does.
  app.clear_records();
  ASSERT_TRUE(window::open_window_for_vault(app, canonical).ok());
  EXPECT_THAT(app.actions(), ElementsAre("unminimize main", "show main", "focus main"));

  // The window that held it is gone: it is forgotten and a new one opens.
  app.destroy_window("main");
  app.clear_records();
  ASSERT_TRUE(window::open_window_for_vault(app, canonical).ok());
  EXPECT_THAT(app.actions(), ElementsAre("create main"));
  // The new window has the same label, so a claim left from the old one would be taken for its
  // own.
  EXPECT_FALSE(window_roots.get("main").has_value()) << "the gone window's claim was forgotten";

  EXPECT_EQ(window::open_window_for_vault(app, (tmp / "nowhere").string()).error(),
            "vault unavailable at path: " + (tmp / "nowhere").string());
  // The explicit length 6 keeps the NUL and the x in the string; built from the bare literal it
  // would end after "/tmp".
  EXPECT_EQ(window::open_window_for_vault(app, std::string("/tmp\0x", 6)).error(),
            "file name contained an unexpected NUL byte");
  EXPECT_THAT(log.lines_of(routing_target), testing::Contains("INFO Focused window main already holding " + canonical));
}

TEST_F(Routing, NewFileWindowsAndTheCommands) {
  ASSERT_TRUE(window::open_window_for_new_file(app).ok());
  EXPECT_EQ(targets.get("main"), window::WindowLaunch::new_file());

  // Paths are opened in order and the first failure ends the run: a.md already has w1, gone.md
  // fails, c.md is not reached. main is left with its new file.
  auto routed =
      window::open_paths_in_windows(
          app, {(vault / "a.md").string(), (tmp / "gone.md").string(), (tmp / "loose" / "c.md").string()}, std::nullopt)
          .wait();
  ASSERT_FALSE(routed.ok());
  EXPECT_EQ(routed.error(), "not_found:" + (tmp / "gone.md").string());
  EXPECT_EQ(targets.get("w1"), window::WindowLaunch::file(vault_file("a.md")));
  EXPECT_FALSE(app.window("w2").has_value()) << "the paths after a failure stay unopened";

  // w1 still has the vault as its target, so the second file is queued for it and the request for
  // the whole vault opens nothing new.
  ASSERT_TRUE(window::open_paths_in_windows(app, {"sub/b.md"}, vault.string()).wait().ok());
  EXPECT_THAT(files.take("w1"), ElementsAre((vault / "sub" / "b.md").string()));
  ASSERT_TRUE(window::open_vault_window(app, vault.string()).wait().ok());
  EXPECT_THAT(app.window_labels(), ElementsAre("main", "w1"));
}

namespace {

bool has_event(const FakeApp& app, const std::string& line) {
  // Kept in a local because begin and end must come from the same vector.
  auto lines = described(app.events());
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(Routing, WhatAWindowNeverTookGoesToAnotherWindowOfItsRoot) {
  const roots::OpenRoot root{vault_id, vault.string(), roots::RootKind::Vault};
  app.add_window("main", FakeWindow{.visible = true});
  app.add_window("w1", FakeWindow{.visible = true});
  window_roots.claim(root, "main");
  // Both windows now show the vault, so main can take over what w1 leaves.
  window_roots.claim(root, "w1");
  auto& tabs = *app.state<handoff::TabHandoffs>();
  const std::string tab = R"({"entry":{"note_path":"a.md"},"is_active":true})";
  // The file and the tab are queued for w1 but not taken by it, so both have to move on.
  files.push("w1", (vault / "sub" / "b.md").string());
  tabs.push("w1", tab);

  app.destroy_window("w1");
  window::forget_window(app, "w1");
  // The hand-over may finish after forget_window returns, hence the waiting. The two events are
  // awaited separately, so their order does not matter.
  ASSERT_TRUE(eventually([&] { return has_event(app, "main window_receive_tab"); }));
  ASSERT_TRUE(eventually([&] { return has_event(app, "main window_open_file"); }));
  EXPECT_THAT(tabs.take("main"), ElementsAre(tab));
  EXPECT_THAT(files.take("main"), ElementsAre((vault / "sub" / "b.md").string()));
  // The tab was moved, not copied.
  EXPECT_THAT(tabs.take("w1"), IsEmpty());
}

TEST_F(Routing, TabsOfAWindowThatWentAwayOpenANewWindowWhenTheirRootHasNoOther) {
  const roots::OpenRoot root{vault_id, vault.string(), roots::RootKind::Vault};
  app.add_window("main", FakeWindow{.visible = true});
  // main is the only window of the vault, so no other one can inherit the tab.
  window_roots.claim(root, "main");
  auto& tabs = *app.state<handoff::TabHandoffs>();
  const std::string tab = R"({"entry":{"note_path":"a.md"},"is_active":false})";
  tabs.push("main", tab);

  app.destroy_window("main");
  window::forget_window(app, "main");
  // destroy_window freed the label, so its return means that a new window was built.
  ASSERT_TRUE(eventually([&] { return app.window_exists("main"); }));
  // This target carries true as its second argument, where the one from open_window_for_vault
  // carries false.
  EXPECT_EQ(targets.get("main"),
            window::WindowLaunch::root(roots::LaunchRoot{vault_id, vault.string(), roots::RootKind::Vault}, true));
  // The old and the new window share the label main, and the tab must still be waiting under it
  // for the new one.
  EXPECT_THAT(tabs.take("main"), ElementsAre(tab));
}
