// How one change on disk becomes the events the pages receive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "features/watcher/events.hpp"
#include "features/watcher/inotify_tree.hpp"

namespace watcher = fennowick_lib::features::watcher;
using fennowick_lib::base::json::Json;
using watcher::ChangeKind;
using watcher::events_for;

namespace {

// Turns one change into the JSON texts sent for it, in order, for a vault with id "v". This
// overload hides the `using` declaration inside the namespace, so the call in the loop finds the
// watcher's own by its `watcher::Change` argument.
std::vector<std::string> events_for(ChangeKind kind, const std::string& path, bool is_folder = false) {
  std::vector<std::string> out;
  for (const auto& event : events_for(watcher::Change{kind, path, is_folder}, "v")) out.push_back(Json(event).dump());
  return out;
}

// Builds the expected text by hand, so key names and their order are checked too. The path isn't
// escaped: pass none with quotes or backslashes. The two helpers below differ in the name of the
// path key.
std::string note_event(const char* type, const char* path) {
  return std::string(R"({"type":")") + type + R"(","vault_id":"v","note_path":")" + path + "\"}";
}
std::string asset(const char* path) {
  return std::string(R"({"type":"asset_changed","vault_id":"v","asset_path":")") + path + "\"}";
}
std::string folder_event(const char* type, const char* path) {
  return std::string(R"({"type":")") + type + R"(","vault_id":"v","folder_path":")" + path + "\"}";
}

}  // namespace

TEST(WatcherEvents, EachChangeBecomesItsEvents) {
  using testing::ElementsAre;
  using testing::IsEmpty;
  // Created and removed files matter only when they are notes; a picture is reported only when its
  // content changes. Folders are reported when they come or go, but not when modified.
  EXPECT_THAT(events_for(ChangeKind::Created, "a/x.md"), ElementsAre(note_event("note_added", "a/x.md")));
  EXPECT_THAT(events_for(ChangeKind::Created, "a/photo.png"), IsEmpty());
  EXPECT_THAT(events_for(ChangeKind::Created, "a/new", true), ElementsAre(folder_event("folder_added", "a/new")));
  EXPECT_THAT(events_for(ChangeKind::Removed, "x.md"), ElementsAre(note_event("note_removed", "x.md")));
  EXPECT_THAT(events_for(ChangeKind::Removed, "photo.png"), IsEmpty());
  EXPECT_THAT(events_for(ChangeKind::Removed, "old", true), ElementsAre(folder_event("folder_removed", "old")));
  EXPECT_THAT(events_for(ChangeKind::Modified, "x.md"), ElementsAre(note_event("note_changed_externally", "x.md")));
  EXPECT_THAT(events_for(ChangeKind::Modified, "img/p.png"), ElementsAre(asset("img/p.png")));
  EXPECT_THAT(events_for(ChangeKind::Modified, "dir", true), IsEmpty());
  // A note renamed inside the vault is reported as changed under both names, not as removed and
  // added. Each half also names the parent folder to read again: `a` for `a/x.md`, and an empty
  // path for the top level.
  EXPECT_THAT(events_for(ChangeKind::RenamedFrom, "a/x.md"),
              ElementsAre(note_event("note_changed_externally", "a/x.md"), folder_event("tree_changed", "a")));
  EXPECT_THAT(events_for(ChangeKind::RenamedTo, "y.md"),
              ElementsAre(note_event("note_changed_externally", "y.md"), folder_event("tree_changed", "")));
  EXPECT_THAT(events_for(ChangeKind::RenamedTo, "p.png"), ElementsAre(asset("p.png")));
  // A renamed folder is split differently: its old path is removed and its new one added.
  EXPECT_THAT(events_for(ChangeKind::RenamedFrom, "docs", true), ElementsAre(folder_event("folder_removed", "docs")));
  EXPECT_THAT(events_for(ChangeKind::RenamedTo, "archive/docs", true),
              ElementsAre(folder_event("folder_added", "archive/docs")));
  // A move across the vault's edge is a real loss or gain, so a note is removed, or added and then
  // changed.
  EXPECT_THAT(events_for(ChangeKind::MovedOut, "x.md"), ElementsAre(note_event("note_removed", "x.md")));
  EXPECT_THAT(events_for(ChangeKind::MovedOut, "p.png"), IsEmpty());
  EXPECT_THAT(events_for(ChangeKind::MovedIn, "x.md"),
              ElementsAre(note_event("note_added", "x.md"), note_event("note_changed_externally", "x.md")));
  EXPECT_THAT(events_for(ChangeKind::MovedIn, "in", true), ElementsAre(folder_event("folder_added", "in")));
}

TEST(WatcherEvents, HiddenTopLevelFoldersAndOwnTemporaryFilesStaySilent) {
  using testing::IsEmpty;
  // Only the first part of the path is compared, and as a whole. So `sub/.git/x.md` and
  // `.gitignore` still give an event.
  EXPECT_THAT(events_for(ChangeKind::Modified, ".git/index"), IsEmpty());
  EXPECT_THAT(events_for(ChangeKind::Created, ".fennowick/settings.md"), IsEmpty());
  EXPECT_THAT(events_for(ChangeKind::Created, ".git", true), IsEmpty());
  EXPECT_THAT(events_for(ChangeKind::Created, "sub/.git/x.md"), testing::SizeIs(1)) << "deeper ones are ordinary";
  EXPECT_THAT(events_for(ChangeKind::Modified, ".gitignore"), testing::SizeIs(1));
  // Three name shapes are the program's own: a name with two numbers before `.tmp`, and dotted
  // names with `.rename.` or `.replaced.` and a number, where a rename may carry a second number.
  for (const char* own : {"a/plan.md.4242.17.tmp", ".plan.md.rename.1700000000000.tmp",
                          "d/.plan.md.rename.1700000000000.3.tmp", ".docs.replaced.1700000000000.tmp"}) {
    EXPECT_THAT(events_for(ChangeKind::RenamedFrom, own), IsEmpty()) << own;
  }
  // Near misses must still be reported: no number, one number, `rename` without a number, or an
  // ending other than `.tmp`. Silencing these would hide a user's own files.
  for (const char* other : {"plan.tmp", "a.1.tmp", "x.rename.tmp", "backup.2024.tmp.md"}) {
    EXPECT_THAT(events_for(ChangeKind::Modified, other), testing::SizeIs(1)) << other;
  }
  // A resync concerns the whole vault, so no path key is written.
  EXPECT_EQ(Json(watcher::VaultFsEvent{watcher::FsEventType::VaultResynced, "v", ""}).dump(),
            R"({"type":"vault_resynced","vault_id":"v"})");
}

TEST(WatcherEvents, LimitErrorsSayWhatToRaise) {
  // The system's own text for this code speaks of disk space, which would mislead, so the limit to
  // raise is named instead. Other codes, such as the last one here, keep the system's text.
  EXPECT_EQ(watcher::inotify_error_text(ENOSPC),
            "inotify watch limit reached; raise fs.inotify.max_user_watches (os error 28)");
  EXPECT_EQ(watcher::inotify_error_text(EMFILE),
            "inotify instance limit reached; raise fs.inotify.max_user_instances (os error 24)");
  EXPECT_EQ(watcher::inotify_error_text(EACCES), "Permission denied (os error 13)");
}
