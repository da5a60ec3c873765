// Moving notes and folders on real folders: validation, contained items, overwrites that never
// lose the target, and links moved as links.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/moving.hpp"
#include "support/test_vault.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::TestVault;
using testing::ElementsAre;

namespace {

// Each outcome as "path -> new_path: ok" or "path -> new_path: error".
std::vector<std::string> outcomes(const fennowick_lib::base::Result<std::vector<notes::MoveItemResult>>& results) {
  // A failure of the whole command becomes a single line, which keeps it apart from a list of
  // results in which single items failed.
  if (!results) return {"command failed: " + results.error()};
  std::vector<std::string> lines;
  for (const auto& r : *results) {
    // The error is dereferenced without a check, which relies on each unsuccessful result carrying
    // one.
    lines.push_back(r.path + " -> " + r.new_path + ": " + (r.success ? "ok" : *r.error));
  }
  return lines;
}

notes::MoveItemsArgs move_request(const TestVault& vault, std::vector<notes::MoveItem> items, std::string target,
                                  bool overwrite = false) {
  return notes::MoveItemsArgs{vault.id, std::move(items), std::move(target), overwrite};
}

}  // namespace

// Items refused during validation come first in the results, in request order, and the outcomes of
// the actual moves follow. That is why A/x.md, first in the request, appears near the end. The
// refused items here report their own path as new_path because no destination applies to them. Of
// the two equal A/x.md entries the later one is refused and the first still moves.
TEST(MoveItems, ValidatesEveryItemThenMovesTheRest) {
  TestVault vault;
  vault.write("A/x.md");
  vault.write("a/x.md");
  vault.write("docs/sub/n.md");
  vault.folder("docsarchive");
  vault.write("notes/a.md");
  vault.write("t/.keep");
  vault.write("plain.md");
  // A folder whose name ends like a note, so that the kind has to come from the disk and not from
  // the extension.
  vault.folder("folder.md");

  auto moved = notes::move_items_sync(vault.app, move_request(vault,
                                                              {{"A/x.md", false},
                                                               {"a/x.md", false},
                                                               {"A/x.md", false},
                                                               {"", false},
                                                               {"t", true},
                                                               {"plain.md", true},
                                                               {"folder.md", false},
                                                               {"missing.md", false},
                                                               {"t/.keep", false}},
                                                              "t"));
  EXPECT_THAT(outcomes(moved),
              ElementsAre("A/x.md -> A/x.md: duplicate item path", " -> : cannot move vault root",
                          "t -> t: cannot move folder into itself", "plain.md -> plain.md: source is not a directory",
                          "folder.md -> folder.md: source is not a file",
                          "missing.md -> missing.md: No such file or directory (os error 2)",
                          "t/.keep -> t/.keep: item already in target folder", "A/x.md -> t/x.md: ok",
                          "a/x.md -> t/x.md: target already exists"));
  // Paths are compared exactly: A/x.md and a/x.md are two notes.
  EXPECT_TRUE(vault.exists("t/x.md"));
  // a/x.md passes validation, since t/x.md is still free at that point, and fails once A/x.md has
  // taken the name. The loser has to stay where it was.
  EXPECT_TRUE(vault.exists("a/x.md"));

  // A folder can't move below itself at any depth, not just onto its own path.
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"docs", true}}, "docs/sub"))),
              ElementsAre("docs -> docs: cannot move folder into itself"));
  // "docsarchive" begins with "docs" but is not inside it, so containment has to be judged by
  // whole path segments and not by a text prefix. This move has to come after the docs/sub check
  // because it takes docs away.
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"docs", true}}, "docsarchive"))),
              ElementsAre("docs -> docsarchive/docs: ok"));
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"notes/a.md", false}}, "notes"))),
              ElementsAre("notes/a.md -> notes/a.md: item already in target folder"));
  // An empty request succeeds with an empty list and is not a failure.
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {}, ""))), ElementsAre());
}

TEST(MoveItems, ItemsInsideAMovedFolderTravelWithIt) {
  TestVault vault;
  vault.write("a/b.md");
  vault.write("a/c/d.md");
  vault.folder("t");
  // Moving "a" already carries a/b.md and a/c along; moving them separately as well would pull
  // them out of their folder. They are refused during validation, so the result for "a" is the
  // third entry, read by index below.
  auto moved =
      notes::move_items_sync(vault.app, move_request(vault, {{"a", true}, {"a/b.md", false}, {"a/c", true}}, "t"));
  EXPECT_THAT(outcomes(moved),
              ElementsAre("a/b.md -> t/b.md: item is contained within another moved folder",
                          "a/c -> t/c: item is contained within another moved folder", "a -> t/a: ok"));
  EXPECT_TRUE(vault.exists("t/a/b.md"));
  EXPECT_TRUE(vault.exists("t/a/c/d.md"));
  // Fixes the JSON form of a result: the order of its members, and an error written as null on
  // success instead of being left out.
  EXPECT_EQ(Json((*moved)[2]).dump(), R"({"path":"a","new_path":"t/a","success":true,"error":null})");
}

TEST(MoveItems, WholeCommandFailures) {
  TestVault vault;
  vault.write("n.md");
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"n.md", false}}, "n.md"))),
              ElementsAre("command failed: target is not a directory"));
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"n.md", false}}, "nowhere"))),
              ElementsAre("command failed: target is not a directory"));
  // A path with ".." fails the whole command, so the valid n.md beside it is not moved either. The
  // last move in this test depends on n.md still being in the root.
  EXPECT_THAT(
      outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"n.md", false}, {"../outside.md", false}}, ""))),
      ElementsAre("command failed: note path contains invalid segments"));
  // .git does not exist yet, so the refusal is the ordinary one for a missing target. Once the
  // folder is created below, the same kind of request is refused because of where it lies.
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"n.md", false}}, ".git"))),
              ElementsAre("command failed: target is not a directory"));
  vault.folder(".git/objects");
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"n.md", false}}, ".git/objects"))),
              ElementsAre("command failed: path lies inside .git or .fennowick"));
  vault.write(".fennowick/settings.json", "{}");
  // "n" is not a folder yet, and that target error comes before any verdict on the protected
  // source.
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{".fennowick", true}}, "n"))),
              ElementsAre("command failed: target is not a directory"));
  vault.folder("n");
  // With a valid target, a protected source is refused as a single item and does not stop the
  // command: n.md next to it still moves.
  EXPECT_THAT(
      outcomes(notes::move_items_sync(vault.app, move_request(vault, {{".fennowick", true}, {"n.md", false}}, "n"))),
      ElementsAre(".fennowick -> .fennowick: path lies inside .git or .fennowick", "n.md -> n/n.md: ok"));
  EXPECT_EQ(vault.read(".fennowick/settings.json"), "{}");
}

TEST(MoveItems, OverwritesReplaceLikeWithLikeAndNeverLoseTheTarget) {
  TestVault vault;
  vault.write("src/note.md", "new note");
  vault.write("src/dir/inner.md", "new dir");
  vault.write("src/clash.md", "clash");
  vault.write("src/clashdir/x.md");
  vault.write("dst/note.md", "old note");
  vault.write("dst/dir/old.md", "old dir");
  vault.folder("dst/clash.md");
  vault.write("dst/clashdir", "a file");

  // With overwrite set, a note may replace a note and a folder a folder. The two clashing pairs
  // are refused in both directions and leave their targets in place.
  auto moved = notes::move_items_sync(
      vault.app,
      move_request(vault, {{"src/note.md", false}, {"src/dir", true}, {"src/clash.md", false}, {"src/clashdir", true}},
                   "dst", true));
  EXPECT_THAT(outcomes(moved), ElementsAre("src/note.md -> dst/note.md: ok", "src/dir -> dst/dir: ok",
                                           "src/clash.md -> dst/clash.md: cannot overwrite folder with note",
                                           "src/clashdir -> dst/clashdir: cannot overwrite file with folder"));
  EXPECT_EQ(vault.read("dst/note.md"), "new note");
  EXPECT_EQ(vault.read("dst/dir/inner.md"), "new dir");
  // A replaced folder is swapped as a whole and not merged, so old.md does not survive beside
  // inner.md.
  EXPECT_FALSE(vault.exists("dst/dir/old.md"));
  EXPECT_THAT(vault.tmp.names_in(vault / "dst"), ElementsAre("clash.md", "clashdir", "dir", "note.md"))
      << "nothing set aside is left behind";

  // The move itself fails after the target was set aside: the target comes back unchanged.
  vault.write("src/again.md", "newer");
  vault.write("dst/again.md", "keep me");
  int calls = 0;
  // Stands in for the rename step and fails the second call alone; later calls reach the real
  // rename, so putting the target back can work. Both returns must have the same type, int, for
  // the lambda's type to be deduced: an error code such as EIO.
  auto failing = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
    // The target is set aside (1), then the move fails (2).
    if (++calls == 2) return EIO;
    return notes::rename_noreplace_at(from_dir, from, to_dir, to);
  };
  auto failed = notes::move_items_sync(vault.app, move_request(vault, {{"src/again.md", false}}, "dst", true), failing);
  EXPECT_THAT(outcomes(failed), ElementsAre("src/again.md -> dst/again.md: Input/output error (os error 5)"));
  // Both files have to be unchanged after the failure: the old target back under its name, and the
  // source still in src.
  EXPECT_EQ(vault.read("dst/again.md"), "keep me");
  EXPECT_EQ(vault.read("src/again.md"), "newer");
}

TEST(MoveItems, LinksMoveAsLinksAndListingsFollow) {
  TestVault vault;
  vault.write("real.md", "real");
  fs::create_symlink(vault / "real.md", vault / "link.md");
  vault.folder("t");
  // Taken before the move for comparison with the counts at the end: "t" goes from 0 to 1 and the
  // root from 2 to 1, with the link listed as a note of its own.
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "t", 0, 10)->notes.size(), 0u);
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->notes.size(), 2u);
  EXPECT_THAT(outcomes(notes::move_items_sync(vault.app, move_request(vault, {{"link.md", false}}, "t"))),
              ElementsAre("link.md -> t/link.md: ok"));
  // Had the move followed the link, real.md would have left the root or a copy of it would lie in
  // "t". Instead the entry in "t" is still a link, and the file it points to has not moved.
  EXPECT_TRUE(fs::is_symlink(vault / "t" / "link.md"));
  EXPECT_EQ(vault.read("real.md"), "real");
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "t", 0, 10)->notes.size(), 1u);
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->notes.size(), 1u);
}
