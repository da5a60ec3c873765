/*
 * Checks the table that remembers which window shows which root, and which one window holds the
 * session of a vault. Claims, touches and releases run first straight on WindowRoots, then through
 * claim_root_window and release_root_window on a FakeApp, where a passed-on session also becomes
 * an event for the window that inherits it. Claims and touches draw from one running number, and
 * the highest number among the candidates decides who inherits. The last test reads RootKind and
 * LaunchRoot from JSON and pins the exact error texts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json/read.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/window.hpp"
#include "support/fake_app.hpp"

namespace roots = fennowick_lib::features::workspace::roots;
namespace window = fennowick_lib::features::workspace::window;
using fennowick_lib::base::json::Json;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using roots::OpenRoot;
using roots::RootKind;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// The table takes id and path as given, so these made-up ids need not match what the paths would
// yield.
const std::string v_id(64, 'a');
const std::string f_id(64, 'b');
const OpenRoot vault_v{v_id, "/vaults/v", RootKind::Vault};
const OpenRoot folder_f{f_id, "/docs/f", RootKind::Folder};

// Also false when the label has no entry, so a false result alone does not prove that the window
// is still in the table.
bool holds(const roots::WindowRoots& table, const char* label) {
  auto entry = table.get(label);
  return entry && entry->holds_session;
}

}  // namespace

TEST(WorkspaceRoots, FirstClaimHoldsAndTheSessionPassesToTheNewestWindow) {
  roots::WindowRoots table;
  EXPECT_TRUE(table.claim(vault_v, "A"));
  EXPECT_FALSE(table.claim(vault_v, "B"));
  EXPECT_FALSE(table.claim(vault_v, "C"));
  EXPECT_TRUE(table.claim(vault_v, "A")) << "re-claiming the held root keeps the session";
  // B and C keep their entries although they were refused the session. Touching changes who is
  // newest, not who holds.
  table.touch("B");
  EXPECT_EQ(table.newest_label_for(v_id, RootKind::Vault), "B");
  table.touch("C");
  EXPECT_EQ(table.newest_label_for(v_id, RootKind::Vault), "C");
  EXPECT_EQ(table.newest_label_for(v_id, RootKind::Folder), std::nullopt);

  // release_window returns the label that inherits the session, or nothing when no session moves.
  EXPECT_EQ(table.release_window("A"), "C") << "C was focused after B";
  EXPECT_TRUE(holds(table, "C"));
  EXPECT_FALSE(holds(table, "B"));
  EXPECT_EQ(table.release_window("B"), std::nullopt) << "B did not hold the session";
  EXPECT_EQ(table.release_window("C"), std::nullopt) << "nobody left to inherit";
  // Releasing a label that is already gone is a quiet no-op.
  EXPECT_EQ(table.release_window("C"), std::nullopt);
  EXPECT_THAT(table.snapshot(), IsEmpty());
}

TEST(WorkspaceRoots, ClaimingAnotherRootPassesTheSessionOnAsClosingDoes) {
  roots::WindowRoots table;
  ASSERT_TRUE(table.claim(vault_v, "A"));
  ASSERT_FALSE(table.claim(vault_v, "B"));
  std::optional<std::string> heir;
  // The return value speaks for the claiming window and its new root, while heir names the window
  // that took over the root it left. Here false and an heir come together.
  EXPECT_FALSE(table.claim(folder_f, "A", &heir)) << "a folder root never holds a session";
  EXPECT_EQ(heir, "B");
  EXPECT_FALSE(holds(table, "A"));
  EXPECT_TRUE(holds(table, "B"));
  EXPECT_EQ(table.release_window("A"), std::nullopt);
  // D being refused shows that the session really moved to B and was not just dropped by A.
  EXPECT_FALSE(table.claim(vault_v, "D")) << "B holds the vault's session";

  // Without another window of the vault the session has no holder until the next claim.
  roots::WindowRoots alone;
  ASSERT_TRUE(alone.claim(vault_v, "A"));
  // heir still reads "B" from the first half, which would fail the check below if claim left it
  // untouched.
  heir.reset();
  EXPECT_FALSE(alone.claim(folder_f, "A", &heir));
  EXPECT_EQ(heir, std::nullopt);
  EXPECT_TRUE(alone.claim(vault_v, "C"));
  // Re-claiming the same root keeps the session where it is.
  heir.reset();
  EXPECT_TRUE(alone.claim(vault_v, "C", &heir));
  EXPECT_EQ(heir, std::nullopt);
}

// B was told false when it claimed, so the event is how it learns that it now holds the session.
// A's own move to the folder is answered by the return value alone.
TEST(WorkspaceRootCommands, ClaimingAnotherRootGrantsTheSessionToTheNextWindow) {
  FakeApp app;
  app.manage_new<roots::WindowRoots>();
  ASSERT_TRUE(roots::claim_root_window(app, CallingWindow{"A"}, v_id, "/vaults/v", RootKind::Vault));
  ASSERT_FALSE(roots::claim_root_window(app, CallingWindow{"B"}, v_id, "/vaults/v", RootKind::Vault));
  EXPECT_FALSE(roots::claim_root_window(app, CallingWindow{"A"}, f_id, "/docs/f", RootKind::Folder));
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "B");
  EXPECT_EQ(events[0].event, "window_session_granted");
}

TEST(WorkspaceRoots, VaultAndFolderEntriesOfOneIdAreKeptApart) {
  roots::WindowRoots table;
  // Same id and path as vault_v, so the kind is all that keeps the two apart.
  const OpenRoot same_as_folder{v_id, "/vaults/v", RootKind::Folder};
  EXPECT_FALSE(table.claim(same_as_folder, "F"));
  EXPECT_TRUE(table.claim(vault_v, "A"));
  EXPECT_FALSE(table.claim(vault_v, "B"));
  table.touch("F");  // the folder window is the newest, but of the other kind

  EXPECT_EQ(table.newest_label_for(v_id, RootKind::Folder), "F");
  // By number F would win, but heirs are sought among entries of the same id and kind, which
  // leaves B.
  EXPECT_EQ(table.release_window("A"), "B");
  EXPECT_FALSE(holds(table, "F"));
  // The snapshot yields roots without labels: F's folder and B's vault remain.
  EXPECT_THAT(table.snapshot(), UnorderedElementsAre(same_as_folder, vault_v));
}

TEST(WorkspaceRoots, TouchTakesANumberEvenWithoutAnEntry) {
  roots::WindowRoots table;
  table.claim(vault_v, "A");
  EXPECT_EQ(table.get("A")->seq, 1u);
  // Numbers run on across windows: the claim of A takes 1, this touch 2 although "settings" has no
  // entry, the claim of B 3 and the last touch of A 4.
  table.touch("settings");
  table.claim(folder_f, "B");
  EXPECT_EQ(table.get("B")->seq, 3u);
  table.touch("A");
  auto a = table.get("A");
  ASSERT_TRUE(a.has_value());
  // The touch changed just the number: A keeps its root and its session.
  EXPECT_EQ(*a, (roots::WindowRoot{"A", v_id, "/vaults/v", 4, RootKind::Vault, true}));
  EXPECT_EQ(table.get("settings"), std::nullopt);
}

TEST(WorkspaceRootCommands, ReleaseGrantsTheSessionAndDropsTheLaunchTarget) {
  FakeApp app;
  auto& targets = app.manage_new<window::WindowTargets>();
  app.manage_new<roots::WindowRoots>();
  targets.assign("A", window::WindowLaunch::new_file());

  EXPECT_TRUE(roots::claim_root_window(app, CallingWindow{"A"}, v_id, "/vaults/v", RootKind::Vault));
  EXPECT_FALSE(roots::claim_root_window(app, CallingWindow{"B"}, v_id, "/vaults/v", RootKind::Vault));
  EXPECT_FALSE(roots::claim_root_window(app, CallingWindow{"F"}, f_id, "/docs/f", RootKind::Folder));

  roots::release_root_window(app, CallingWindow{"F"});
  EXPECT_THAT(app.events(), IsEmpty()) << "a folder window passes no session";

  // The release does two things: it hands the session to B by event, and it clears A's launch
  // target so that the label carries nothing over.
  roots::release_root_window(app, CallingWindow{"A"});
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "B");
  EXPECT_EQ(events[0].event, "window_session_granted");
  EXPECT_TRUE(events[0].payload.is_null());
  EXPECT_EQ(targets.get("A"), std::nullopt);
}

// With no WindowRoots managed there is nothing to compare claims with, so A and B are both told
// that they hold the same vault. The release still has to drop the launch target.
TEST(WorkspaceRootCommands, WithoutTheTableEveryClaimHolds) {
  FakeApp app;
  auto& targets = app.manage_new<window::WindowTargets>();
  targets.assign("A", window::WindowLaunch::new_file());
  EXPECT_TRUE(roots::claim_root_window(app, CallingWindow{"A"}, v_id, "/vaults/v", RootKind::Vault));
  EXPECT_TRUE(roots::claim_root_window(app, CallingWindow{"B"}, v_id, "/vaults/v", RootKind::Vault));
  roots::release_root_window(app, CallingWindow{"A"});
  EXPECT_EQ(targets.get("A"), std::nullopt);
}

TEST(WorkspaceRootRecords, ReadKindAndLaunchRoot) {
  using fennowick_lib::base::json::read;
  EXPECT_EQ(read<RootKind>(Json("vault")).value(), RootKind::Vault);
  EXPECT_EQ(read<RootKind>(Json("folder")).value(), RootKind::Folder);
  // Variant names are matched with their case.
  EXPECT_EQ(read<RootKind>(Json("Vault")).error(), "unknown variant `Vault`, expected `vault` or `folder`");
  EXPECT_EQ(read<RootKind>(Json(nullptr)).error(), "invalid type: null, expected string or map");

  const roots::LaunchRoot expected{v_id, "/vaults/v", RootKind::Vault};
  // Object keys may come in any order and an unknown one such as "extra" is ignored. The array
  // form below goes by position: id, path, kind.
  auto from_object = read<roots::LaunchRoot>(
      Json::parse(R"({"root_kind": "vault", "extra": 1, "root_path": "/vaults/v", "root_id": ")" + v_id + "\"}"));
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  EXPECT_EQ(from_object.value(), expected);
  auto from_array = read<roots::LaunchRoot>(Json::array({v_id, "/vaults/v", "vault"}));
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  EXPECT_EQ(from_array.value(), expected);

  struct Case {
    const char* json;
    const char* error;
  };
  // The texts are compared whole, so rewording an error in the reader breaks this table.
  const Case failures[] = {
      {R"({"root_id": "x", "root_path": "/p"})", "missing field `root_kind`"},
      {R"({"root_path": "/p", "root_kind": "vault"})", "missing field `root_id`"},
      {R"({"root_id": "x", "root_path": "/p", "root_kind": "notes"})",
       "unknown variant `notes`, expected `vault` or `folder`"},
      {R"({"root_id": 5, "root_path": "/p", "root_kind": "vault"})", "invalid type: integer `5`, expected a string"},
      {R"(["x", "/p"])", "invalid length 2, expected struct LaunchRoot with 3 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct LaunchRoot"},
  };
  for (const auto& c : failures) {
    auto read_root = read<roots::LaunchRoot>(Json::parse(c.json));
    // ASSERT ends the test here, so error() is not asked of a successful read.
    ASSERT_FALSE(read_root.ok()) << c.json;
    EXPECT_EQ(read_root.error(), c.error) << c.json;
  }
}
