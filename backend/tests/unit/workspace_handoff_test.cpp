/*
 * Covers what one window leaves for another: queues of file paths and tab payloads that are
 * emptied when read, and launch targets that stay until they are released or replaced. The tests
 * push or assign through the managed objects and read back through the functions that take the app
 * and the calling window, so both ends must meet in the same state, keyed by window label. The
 * last test fixes the exact JSON text of a launch record.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/window.hpp"
#include "support/fake_app.hpp"

namespace handoff = fennowick_lib::features::workspace::handoff;
namespace roots = fennowick_lib::features::workspace::roots;
namespace window = fennowick_lib::features::workspace::window;
using fennowick_lib::base::json::Json;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using testing::ElementsAre;
using testing::IsEmpty;
using window::WindowLaunch;

namespace {

// 64 hexadecimal digits, shared by both records below so that a file launch and a folder launch
// count as the same root.
const std::string root_id = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const roots::OpenedFile opened_file{root_id, "/Users/ann/Notes", roots::RootKind::Vault, "sub/n.md"};
const roots::LaunchRoot launched_folder{root_id, "/tmp/x", roots::RootKind::Folder};

}  // namespace

TEST(WorkspaceHandoffQueues, DeliverOnceInPushOrderPerLabel) {
  FakeApp app;
  auto& files = app.manage_new<handoff::PendingFiles>();
  auto& tabs = app.manage_new<handoff::TabHandoffs>();
  files.push("w1", "/notes/b.md");
  files.push("main", "/notes/other.md");
  files.push("w1", "/notes/a.md");
  // The space after the closing brace, the non-ASCII letters and the escaped quote would show if
  // the payload were parsed and written out again, because a fresh dump would not keep that
  // trailing space.
  const std::string payload = R"({"entry":{"path":"é/ü.md","title":"a\"b"},"is_active":true} )";
  tabs.push("w1", payload);

  // b.md comes before a.md because the order of pushing counts, not the alphabet. The push for
  // main in between must not show up here.
  EXPECT_THAT(window::take_pending_files(app, CallingWindow{"w1"}), ElementsAre("/notes/b.md", "/notes/a.md"));
  EXPECT_THAT(window::take_pending_files(app, CallingWindow{"w1"}), IsEmpty());
  EXPECT_THAT(window::take_handed_off_tabs(app, CallingWindow{"w1"}), ElementsAre(payload)) << "byte for byte";
  EXPECT_THAT(window::take_pending_files(app, CallingWindow{"main"}), ElementsAre("/notes/other.md"));

  // Releasing a label drops what was waiting for it but does not block the label: c.md is gone,
  // while d.md, pushed afterwards, is delivered.
  files.push("w2", "/notes/c.md");
  files.release_window("w2");
  files.push("w2", "/notes/d.md");
  EXPECT_THAT(files.take("w2"), ElementsAre("/notes/d.md")) << "only what was pushed after the release";
}

TEST(WorkspaceWindowTargets, TargetsStayUntilReleasedOrReplaced) {
  FakeApp app;
  auto& targets = app.manage_new<window::WindowTargets>();
  EXPECT_EQ(window::get_window_target(app, CallingWindow{"main"}), std::nullopt);

  targets.assign("main", WindowLaunch::file(opened_file));
  EXPECT_EQ(window::get_window_target(app, CallingWindow{"main"}), WindowLaunch::file(opened_file));
  EXPECT_EQ(window::get_window_target(app, CallingWindow{"main"}), WindowLaunch::file(opened_file))
      << "reading keeps it";

  // Assigning again replaces the file launch; a label holds one target at a time.
  targets.assign("main", WindowLaunch::root(launched_folder, true));
  EXPECT_EQ(targets.get("main"), WindowLaunch::root(launched_folder, true));
  targets.release("main");
  // A second release of the same label must be harmless.
  targets.release("main");
  EXPECT_EQ(targets.get("main"), std::nullopt);
}

// The new-file launch of w1 has no root to compare, and w3 holds a file under another root id, so
// neither is listed. The answer is main before w2 although w2 was assigned first, so it does not
// follow the order of assignment.
TEST(WorkspaceWindowTargets, LabelsWithRootSkipNewFiles) {
  window::WindowTargets targets;
  targets.assign("w2", WindowLaunch::root(launched_folder, false));
  targets.assign("w1", WindowLaunch::new_file());
  targets.assign("main", WindowLaunch::file(opened_file));
  targets.assign("w3",
                 WindowLaunch::file(roots::OpenedFile{std::string(64, 'f'), "/y", roots::RootKind::Folder, "n.md"}));
  EXPECT_THAT(targets.labels_with_root(root_id), ElementsAre("main", "w2"));
  EXPECT_THAT(targets.labels_with_root(std::string(64, '0')), IsEmpty());
}

TEST(WorkspaceRecords, WindowLaunchAndLaunchRootJson) {
  // The comparison is on the dumped text, so key names, key order and the lower-case kind words
  // are all fixed. Only the root form carries awaiting_tabs, and it is written when false too.
  struct Case {
    WindowLaunch launch;
    std::string json;
  };
  const Case cases[] = {
      {WindowLaunch::new_file(), R"({"kind":"new_file"})"},
      {WindowLaunch::file(opened_file),
       R"({"kind":"file","file":{"root_id":")" + root_id +
           R"(","root_path":"/Users/ann/Notes","root_kind":"vault","note_path":"sub/n.md"}})"},
      {WindowLaunch::root(launched_folder, true),
       R"({"kind":"root","root":{"root_id":")" + root_id +
           R"(","root_path":"/tmp/x","root_kind":"folder"},"awaiting_tabs":true})"},
      {WindowLaunch::root(roots::LaunchRoot{root_id, "/v", roots::RootKind::Vault}, false),
       R"({"kind":"root","root":{"root_id":")" + root_id +
           R"(","root_path":"/v","root_kind":"vault"},"awaiting_tabs":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Json(c.launch).dump(), c.json);

  // The command answer is the same record, or null.
  FakeApp app;
  app.manage_new<window::WindowTargets>().assign("w1", WindowLaunch::new_file());
  EXPECT_EQ(Json(*window::get_window_target(app, CallingWindow{"w1"})).dump(), R"({"kind":"new_file"})");
}
