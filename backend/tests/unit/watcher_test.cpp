// The vault watcher on real folders: what reaches the pages for each kind of change, the watches
// following renames and moves, a burst and an overflow, the watch limit, and the subscriptions of
// windows.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "features/file_search/state.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/writing.hpp"
#include "features/watcher/registry.hpp"
#include "features/watcher/service.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/test_vault.hpp"

namespace watcher = fennowick_lib::features::watcher;
namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::test_support::EmittedEvent;
using fennowick_lib::test_support::eventually;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TestVault;
using fennowick_lib::test_support::write_text;
using testing::Contains;
using testing::Not;

namespace {

// The log target by which the tests pick the watcher's lines out of the captured log.
constexpr std::string_view kWatcherTarget = "fennowick_lib::features::watcher::service";

// "type path" of every vault_fs_event so far.
std::vector<std::string> fs_events(const TestVault& vault) {
  // Gives the whole history since the test began, as nothing clears it. An event without a path
  // key, or with an empty path, leaves a blank at the end of its line, so `"tree_changed "` means
  // the top level and `"vault_resynced "` has no path at all.
  std::vector<std::string> out;
  for (const auto& event : vault.app.events()) {
    if (event.event != "vault_fs_event") continue;
    std::string path;
    for (const char* key : {"note_path", "asset_path", "folder_path"}) {
      if (event.payload.contains(key)) path = event.payload[key].get<std::string>();
    }
    out.push_back(event.payload["type"].get<std::string>() + " " + path);
  }
  return out;
}

// Waits until every expected line has come, in any order among others.
::testing::AssertionResult saw(const TestVault& vault, const std::vector<std::string>& expected) {
  // Events arrive from the watcher's thread, so the history is read again on each try. It looks at
  // everything so far: a line that came earlier in the test satisfies a later wait, and listing a
  // line twice doesn't ask for two events.
  bool all = eventually([&] {
    auto got = fs_events(vault);
    std::multiset<std::string> have(got.begin(), got.end());
    for (const auto& line : expected) {
      if (have.count(line) == 0) return false;
    }
    return true;
  });
  if (all) return ::testing::AssertionSuccess();
  // Read once more after the wait has run out, so the failure shows the latest state.
  auto got = fs_events(vault);
  std::string listed;
  for (const auto& line : got) listed += "\n  " + line;
  return ::testing::AssertionFailure() << "events so far:" << listed;
}

// A marker written last: once its event came, everything before it has been reported.
void settle(TestVault& vault, const std::string& folder = "") {
  // The counter is never reset, so each marker has a new name and an older marker's event can't
  // end the wait early. A failed `ASSERT` here leaves only this function, not the calling test.
  static int counter = 0;
  std::string name = (folder.empty() ? "" : folder + "/") + "settle-" + std::to_string(++counter) + ".md";
  write_text(vault / name, "");
  ASSERT_TRUE(saw(vault, {"note_changed_externally " + name}));
}

// Gives each test its own vault, a watcher registry, which watching needs, and a window called
// "main". `TearDown` runs before the vault member is destroyed, so main's subscriptions end while
// the app still exists. A test that adds another window must end that one's subscriptions itself.
class VaultWatcher : public testing::Test {
 protected:
  void SetUp() override {
    vault.app.manage_new<watcher::WatcherRegistry>();
    vault.app.add_window("main");
  }
  void TearDown() override { watcher::service::forget_window(vault.app, "main"); }

  // Each call adds a subscription, even for a window that already has one. Like in `settle`, a
  // failure here ends only this helper.
  void watch(const std::string& label = "main") {
    auto watched = watcher::service::watch_vault_sync(vault.app, label, vault.id);
    ASSERT_TRUE(watched.ok()) << watched.error();
  }
  // Lists the names of this process's threads as Linux keeps them. Each name ends in a line break,
  // so searching for a name with its break doesn't match the start of a longer one. A thread that
  // ends meanwhile leaves an empty line.
  std::string thread_names() {
    std::string names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      names += name + "\n";
    }
    return names;
  }

  TestVault vault;
};

}  // namespace

TEST_F(VaultWatcher, NotesFoldersAndAssetsAsTheyChange) {
  // These exist before the watch starts, so the events below come from changes and not from the
  // first look at the tree.
  vault.write("a.md", "a");
  vault.write("img/p.png", "png");
  vault.write(".git/HEAD", "ref");
  vault.folder("old");
  watch();

  // Writing a new file is two steps on disk, creating and filling it, hence two events.
  write_text(vault / "new.md", "# New");
  ASSERT_TRUE(saw(vault, {"note_added new.md", "note_changed_externally new.md"}));
  fs::rename(vault / "a.md", vault / "b.md");
  ASSERT_TRUE(saw(vault, {"note_changed_externally a.md", "note_changed_externally b.md", "tree_changed "}));
  write_text(vault / "img" / "p.png", "changed");
  // Removed under its new name, so the event must say `b.md`.
  fs::remove(vault / "b.md");
  write_text(vault / ".git" / "HEAD", "other");
  write_text(vault / ".git" / "new.md", "");
  fs::remove(vault / "old");
  ASSERT_TRUE(saw(vault, {"asset_changed img/p.png", "note_removed b.md", "folder_removed old"}));
  // Silence can only be judged once later events have come through; otherwise a `.git` event might
  // still be on its way.
  settle(vault);
  for (const auto& line : fs_events(vault)) EXPECT_THAT(line, Not(testing::HasSubstr(".git"))) << line;
}

TEST_F(VaultWatcher, ANewFolderIsWatchedAtOnceAndWhatCameBeforeItsWatchIsReported) {
  watch();
  // Files written right after their folder may land before or after its watch is set. Twenty
  // rounds give that race many chances to go either way.
  for (int round = 0; round < 20; ++round) {
    std::string folder = "batch" + std::to_string(round);
    fs::create_directories(vault / folder / "deeper");
    for (int i = 0; i < 10; ++i) write_text(vault / folder / ("n" + std::to_string(i) + ".md"), "x");
    write_text(vault / folder / "deeper" / "d.md", "x");
    // The note two levels down must be reported as well, so folders found inside a new folder have
    // to be read and watched in turn.
    std::vector<std::string> expected = {"folder_added " + folder, "note_added " + folder + "/deeper/d.md"};
    for (int i = 0; i < 10; ++i) expected.push_back("note_added " + folder + "/n" + std::to_string(i) + ".md");
    ASSERT_TRUE(saw(vault, expected)) << folder;
  }
  // Written long after round 3, so only a watch that is still in place on the inner folder can
  // report it.
  write_text(vault / "batch3" / "deeper" / "later.md", "x");
  EXPECT_TRUE(saw(vault, {"note_added batch3/deeper/later.md"}));
}

TEST_F(VaultWatcher, WatchesFollowFoldersRenamedInsideAndForgetThoseMovedOut) {
  vault.write("docs/sub/n.md");
  vault.write("leaving/x.md");
  // The `..` puts this folder beside the vault, where the move further down picks it up.
  vault.write("../elsewhere/arriving/y.md");
  watch();

  fs::rename(vault / "docs", vault / "archive");
  ASSERT_TRUE(saw(vault, {"folder_removed docs", "folder_added archive"}));
  // The kernel ties a watch to the folder itself and not to its path. The watcher must therefore
  // correct its own paths, down to `sub`, or this change would be reported under `docs`.
  write_text(vault / "archive" / "sub" / "n.md", "changed");
  ASSERT_TRUE(saw(vault, {"note_changed_externally archive/sub/n.md"}));

  fs::rename(vault / "leaving", vault.tmp / "left");
  ASSERT_TRUE(saw(vault, {"folder_removed leaving"}));
  // The same tie means a folder moved out would go on reporting unless its watch is dropped.
  write_text(vault.tmp / "left" / "x.md", "changed outside the vault");

  fs::rename(vault.tmp / "elsewhere" / "arriving", vault / "arrived");
  ASSERT_TRUE(saw(vault, {"folder_added arrived"}));
  // The folder came with its content, so this shows that it was given a watch of its own on
  // arrival.
  write_text(vault / "arrived" / "y.md", "changed");
  ASSERT_TRUE(saw(vault, {"note_changed_externally arrived/y.md"}));

  // The new place is outside the vault, so this is a removal and not a rename.
  fs::rename(vault / "archive" / "sub" / "n.md", vault.tmp / "n.md");
  ASSERT_TRUE(saw(vault, {"note_removed archive/sub/n.md"}));
  settle(vault);
  for (const auto& line : fs_events(vault)) {
    // `folder_removed leaving` is allowed in the history: neither `x.md` nor `left` is part of it.
    EXPECT_THAT(line, Not(testing::HasSubstr("x.md"))) << "moved out, no longer watched";
    EXPECT_THAT(line, Not(testing::HasSubstr("left")));
  }
}

TEST_F(VaultWatcher, DropsTheListingsOfChangedFoldersAndTheOwnTemporaryFilesStaySilent) {
  auto& search = vault.app.manage_new<fennowick_lib::features::file_search::FileSearchState>();
  // Reads 0 as long as the vault has no slot, so any value above 0 shows that the index was
  // dropped at least once.
  auto generation = [&] {
    auto slot = search.indexes->slot(vault.id);
    return slot ? slot->generation : 0;
  };
  vault.write("docs/a.md");
  watch();
  // The first listing is made before the change so that there is something to go stale. The call
  // after the event must count 2, which also means the old listing has to be gone by the time the
  // pages hear of the change.
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "docs", 0, 10)->total_count, 1u);
  write_text(vault / "docs" / "b.md", "");
  ASSERT_TRUE(saw(vault, {"note_added docs/b.md"}));
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "docs", 0, 10)->total_count, 2u);
  EXPECT_GT(generation(), 0u) << "the file index was dropped";

  // Saving and renaming through the program use temporary files of its own. The pages should see
  // only the notes' names, which the last loop checks.
  ASSERT_TRUE(notes::write_note_sync(vault.app, {vault.id, "docs/a.md", "saved", std::nullopt}).ok());
  ASSERT_TRUE(saw(vault, {"note_changed_externally docs/a.md"}));
  ASSERT_TRUE(notes::rename_note_sync(vault.app, {vault.id, "docs/a.md", "docs/c.md"}).ok());
  // The line for `docs/a.md` is already there from the save, so the wait is really for
  // `docs/c.md`.
  ASSERT_TRUE(saw(vault, {"note_changed_externally docs/a.md", "note_changed_externally docs/c.md"}));
  settle(vault);
  for (const auto& line : fs_events(vault)) EXPECT_THAT(line, Not(testing::HasSubstr(".tmp"))) << line;
}

TEST_F(VaultWatcher, ABurstOfTenThousandChangesConverges) {
  watch();
  fs::create_directories(vault / "burst");
  // Waits for the folder first, so that the burst meets a folder already known to the watcher.
  ASSERT_TRUE(saw(vault, {"folder_added burst"}));
  for (int i = 0; i < 10'000; ++i) write_text(vault / "burst" / ("n" + std::to_string(i) + ".md"), "x");
  // Every note is reported, or the watcher says it lost events and the tree is to be read again.
  ASSERT_TRUE(eventually(
      [&] {
        // A set, because a note found both by reading its folder and by its own event could be
        // reported twice.
        std::set<std::string> added;
        for (const auto& line : fs_events(vault)) {
          if (line == "vault_resynced ") return true;
          if (line.starts_with("note_added burst/")) added.insert(line);
        }
        return added.size() == 10'000;
      },
      std::chrono::seconds(60)));
  // The listing must be complete either way, whether each note was reported or events were lost.
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "burst", 0, 1)->total_count, 10'000u);
}

TEST_F(VaultWatcher, AnOverflowWalksTheVaultAgainAndSaysSo) {
  // Each new file queues two events (created, written); the queue holds this many.
  int queued = 16'384;
  // If the file can't be opened, the value set above stays.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued > 200'000) GTEST_SKIP() << "the inotify queue holds " << queued << " events";
  // Half the queue's size fills it, as each file brings two events, and 2000 more make it
  // overflow. With 16384 that gives 10192 files and about 20384 events. The skip above keeps a
  // very large queue from needing over 100000 files.
  int files = queued / 2 + 2'000;
  LogCapture log;
  std::mutex mutex;
  std::condition_variable released;
  bool hold = true;
  // The page is slow: the first event blocks the watcher thread while the queue fills up.
  vault.app.on_emit([&](const EmittedEvent&) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return !hold; });
  });
  vault.folder("flood");
  watch();
  write_text(vault / "first.md", "");
  // Must come before the flood: once this event is seen, the watcher thread is held in the
  // callback and no longer empties the queue.
  ASSERT_TRUE(eventually([&] { return !fs_events(vault).empty(); }));
  for (int i = 0; i < files; ++i) write_text(vault / "flood" / ("f" + std::to_string(i) + ".md"), "");
  // Made once the queue was full: its creation is lost with the rest.
  fs::create_directories(vault / "flood" / "made-meanwhile");
  {
    // Changed under the lock, so the waiting thread can't check the flag just before the change
    // and then miss the notification.
    std::lock_guard lock(mutex);
    hold = false;
  }
  released.notify_all();
  ASSERT_TRUE(saw(vault, {"vault_resynced "}));
  EXPECT_THAT(log.lines_of(kWatcherTarget),
              Contains("WARN File watcher for " + vault.id + " lost events; walking the vault again"));
  // The watches were put right, the folder made while events were lost included.
  write_text(vault / "flood" / "made-meanwhile" / "after.md", "");
  // The folder's creation was never reported, so only the new walk can have given it a watch.
  EXPECT_TRUE(saw(vault, {"note_changed_externally flood/made-meanwhile/after.md"}));
}

TEST_F(VaultWatcher, TheRootGoingAwayIsAWatcherError) {
  LogCapture log;
  watch();
  // The move takes away the top folder itself, which has no watched parent to report it. The
  // warning in the log is what shows that it was noticed.
  fs::rename(vault.root, vault.tmp / "moved-vault");
  EXPECT_TRUE(eventually([&] {
    auto lines = log.lines_of(kWatcherTarget);
    return std::find(lines.begin(), lines.end(),
                     "WARN File watcher for " + vault.id + " reported: the vault folder was deleted or moved away") !=
           lines.end();
  }));
}

TEST_F(VaultWatcher, OneThreadPerVaultSharedByWindowsUntilTheLastOneLeaves) {
  LogCapture log;
  vault.app.add_window("w1");
  watch("main");
  watch("w1");
  watch("w1");
  // One subscription from `main` and two from `w1` make three, although there is only one thread.
  auto& registry = *vault.app.state<watcher::WatcherRegistry>();
  EXPECT_EQ(registry.subscriber_count(vault.id), 3u);
  // The prefix is 14 bytes long, which leaves room for a single character of the id.
  std::string expected_name = "vault-watcher-" + vault.id.substr(0, 1);
  // Linux keeps 15 bytes of a thread's name.
  EXPECT_TRUE(eventually([&] { return thread_names().find(expected_name + "\n") != std::string::npos; }))
      << thread_names();

  // A window without a subscription leaves nothing; the main window's one goes.
  ASSERT_TRUE(watcher::service::unwatch_vault(vault.app, registry, {"w2"}, vault.id).ok());
  ASSERT_TRUE(watcher::service::unwatch_vault(vault.app, registry, {"main"}, vault.id).ok());
  // Only main's subscription went, and `w1` still holds two, so the thread must live on and report
  // `still.md`.
  EXPECT_EQ(registry.subscriber_count(vault.id), 2u);
  write_text(vault / "still.md", "");
  ASSERT_TRUE(saw(vault, {"note_added still.md"}));

  // w1's page ends without unwatching: both its subscriptions go and the thread stops.
  watcher::service::forget_window(vault.app, "w1");
  EXPECT_EQ(registry.subscriber_count(vault.id), 0u);
  EXPECT_TRUE(eventually([&] {
    auto lines = log.lines_of(kWatcherTarget);
    return std::find(lines.begin(), lines.end(), "DEBUG File watcher for " + vault.id + " stopped") != lines.end();
  }));
  // The log line alone could come early, so the thread is also looked for in the process and must
  // be gone.
  EXPECT_TRUE(eventually([&] { return thread_names().find(expected_name + "\n") == std::string::npos; }));
  ASSERT_TRUE(watcher::service::unwatch_vault(vault.app, registry, {"main"}, vault.id).ok()) << "not watched: fine";

  // A later watch starts a fresh watcher.
  watch("main");
  write_text(vault / "again.md", "");
  EXPECT_TRUE(saw(vault, {"note_added again.md"}));
}

TEST_F(VaultWatcher, RefusalsAtStart) {
  EXPECT_EQ(watcher::service::watch_vault_sync(vault.app, "main", std::string(64, 'e')).error(), "vault not found");
  // This vault's app was given no registry. Its own id is used, so the missing registry is what
  // stops the watch.
  TestVault bare;
  EXPECT_EQ(watcher::service::watch_vault_sync(bare.app, "main", bare.id).error(), "watcher registry unavailable");
  // The vault is still known to the app but its folder is gone, so the system's error comes
  // through.
  fs::remove_all(vault.root);
  EXPECT_EQ(watcher::service::watch_vault_sync(vault.app, "main", vault.id).error(),
            "No such file or directory (os error 2)");
}

// The watch limit runs out: at start the watch is refused with what to raise, later a folder
// goes unwatched with a warning saying the same while the rest is still watched. The limit is
// lowered in a user namespace of the peer's own; where none can be made, the test is skipped.
TEST(WatcherLimits, RefuseAtStartAndWarnLater) {
  fennowick_lib::test_support::TempFolder tmp;
  // The peer needs a tree of known size, as the number of folders decides which limit is too low.
  fs::create_directories(tmp / "vault" / "a" / "b");
  const std::string limit_text = "inotify watch limit reached; raise fs.inotify.max_user_watches (os error 28)";
  auto run = [&](int watches) {
    fs::path output = tmp / ("output-" + std::to_string(watches));
    // `unshare -U -r` makes the peer root inside a new user namespace, where it may lower the
    // limit without touching the host's. Errors go to the same file, so a failing `unshare`
    // explains itself in the skip message.
    std::string command = "unshare -U -r " + std::string(FENNOWICK_WATCH_LIMIT_PEER) + " '" + (tmp / "vault").string() +
                          "' " + std::to_string(watches) + " >'" + output.string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::string text = fennowick_lib::test_support::read_text(output);
    // A peer that didn't end normally gives -1, which never passes for success.
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, text);
  };
  // The root and its two folders take three watches.
  auto [refused_status, refused] = run(2);
  if (refused_status != 0 || !refused.starts_with("start: ")) {
    GTEST_SKIP() << "no user namespace with a watch limit of its own here: " << refused;
  }
  // The refusal names the vault's top folder, along with the limit to raise.
  EXPECT_EQ(refused, "start: cannot watch " + (tmp / "vault").string() + ": " + limit_text + "\n");

  // Four covers the three folders with one to spare, so the start succeeds and the limit is met
  // only later. The first run has proved that namespaces work here, so a failure now is a real one
  // and not a reason to skip.
  auto [started_status, started] = run(4);
  ASSERT_EQ(started_status, 0) << started;
  EXPECT_EQ(started, "start: ok\nlog: WARN File watcher for limits reported: " + limit_text + "\n");
}
