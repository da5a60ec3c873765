// The note writing commands' workers on real folders: the time check, exclusive creation, links
// acted on as links, protected folders, permission bits, and what the changes drop.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/json/parse.hpp"
#include "features/file_search/state.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/folders.hpp"
#include "features/notes/moving.hpp"
#include "features/notes/reading.hpp"
#include "features/notes/writing.hpp"
#include "support/log_capture.hpp"
#include "support/test_vault.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace json = fennowick_lib::base::json;
namespace fs = std::filesystem;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TestVault;
using testing::ElementsAre;

namespace {

constexpr const char* kProtected = "path lies inside .git or .fennowick";

// Reads the entry's own bits without following a link. The mask 07777 drops the file type and
// keeps the permissions with the set-id and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// Runs the two stages a command's arguments go through, text to JSON and JSON to struct. The
// `parse: ` prefix tells which of them refused.
template <class Args>
std::string read_args(const std::string& text) {
  auto parsed = json::parse(text);
  if (!parsed) return "parse: " + parsed.error();
  auto args = json::read<Args>(*parsed);
  return args ? "ok" : args.error();
}

}  // namespace

TEST(NoteWriteArguments, ObjectsOrArraysOfEveryField) {
  using notes::NoteWriteArgs;
  EXPECT_EQ(read_args<NoteWriteArgs>(R"({"vault_id":"v","note_id":"n","markdown":"m"})"), "ok");
  // A null expected time is accepted like an absent one, and a field the struct does not know is
  // skipped.
  EXPECT_EQ(read_args<NoteWriteArgs>(R"({"vault_id":"v","note_id":"n","markdown":"m","expected_mtime_ms":null,"x":1})"),
            "ok");
  EXPECT_EQ(read_args<NoteWriteArgs>(R"(["v","n","m",-5])"), "ok");
  EXPECT_EQ(read_args<NoteWriteArgs>(R"({"vault_id":"v","markdown":"m"})"), "missing field `note_id`");
  // In an object the expected time may be left out, but an array goes by position and has to give
  // all four elements.
  EXPECT_THAT(read_args<NoteWriteArgs>(R"(["v","n","m"])"),
              testing::StartsWith("invalid length 3, expected struct NoteWriteArgs with 4 elements"));
  EXPECT_THAT(read_args<NoteWriteArgs>(R"({"vault_id":"v","note_id":"n","markdown":"m","expected_mtime_ms":1.5})"),
              testing::StartsWith("invalid type: floating point `1.5`, expected"));
  EXPECT_THAT(read_args<NoteWriteArgs>(R"("text")"),
              testing::StartsWith("invalid type: string \"text\", expected struct NoteWriteArgs"));
  // The repeated field is caught while the text is parsed, before the struct is looked at, hence
  // the prefix.
  EXPECT_THAT(read_args<notes::NoteRenameArgs>(R"({"vault_id":"v","vault_id":"w","from":"a","to":"b"})"),
              testing::StartsWith("parse: duplicate field `vault_id`"));
  // The two forms may be mixed: the outer value is an object, and its items are one object and one
  // array.
  EXPECT_EQ(
      read_args<notes::MoveItemsArgs>(
          R"({"vault_id":"v","items":[{"path":"a","is_folder":false,"extra":1},["b",true]],"target_folder":"","overwrite":false})"),
      "ok");
  // An empty `parent_path` is a proper value, so the error is about the missing name.
  EXPECT_EQ(read_args<notes::FolderCreateArgs>(R"({"vault_id":"v","parent_path":""})"), "missing field `folder_name`");
}

TEST(NoteWrites, TheTimeCheckGuardsAndAMissingNoteIsOnlyCreatedWithoutOne) {
  TestVault vault;
  vault.write("plan.md", "old");
  auto doc = notes::read_note_sync(vault.app, vault.id, "plan.md");
  ASSERT_TRUE(doc.ok());
  // Despite its name this is still the note's current time, so the first save below passes the
  // check with it.
  auto stale = doc->meta.mtime_ms;

  auto saved = notes::write_note_sync(vault.app, {vault.id, "plan.md", "new", stale});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // A save returns the note's new modification time in milliseconds, which the caller can pass as
  // the expected time of its next save.
  EXPECT_EQ(*saved, notes::file_meta(vault / "plan.md")->first);
  EXPECT_EQ(vault.read("plan.md"), "new");

  // Stands in for a change by another program without waiting for the clock. The access time is
  // left as it is, and the modification time moves to a later whole second: 1,700,000,000,123 ms
  // becomes 1,700,000,007 s.
  struct timespec later[2] = {{0, UTIME_OMIT}, {*saved / 1000 + 7, 0}};
  ::utimensat(AT_FDCWD, (vault / "plan.md").c_str(), later, 0);
  EXPECT_EQ(notes::write_note_sync(vault.app, {vault.id, "plan.md", "lost", *saved}).error(),
            "conflict:mtime_mismatch");
  // Zero is compared like other times; it does not mean that no check is wanted.
  EXPECT_EQ(notes::write_note_sync(vault.app, {vault.id, "plan.md", "lost", 0}).error(), "conflict:mtime_mismatch");
  EXPECT_EQ(vault.read("plan.md"), "new");

  // An expected time says the caller had seen the note, so its absence is a conflict and the note
  // is not made anew.
  EXPECT_EQ(notes::write_note_sync(vault.app, {vault.id, "gone.md", "x", 5}).error(), "conflict:file_missing");
  EXPECT_FALSE(vault.exists("gone.md"));
  // Without an expected time the missing note is created, together with the folders above it.
  ASSERT_TRUE(notes::write_note_sync(vault.app, {vault.id, "new/deeper/n.md", "fresh", std::nullopt}).ok());
  EXPECT_EQ(vault.read("new/deeper/n.md"), "fresh");
  EXPECT_THAT(vault.tmp.names_in(vault / "new" / "deeper"), ElementsAre("n.md")) << "no temporary file left";
}

// A file where the note's folder should be: the write fails, says why, and the log names the
// folder that could not be made.
TEST(NoteWrites, AFileInTheWayOfTheFoldersFailsAndIsLogged) {
  LogCapture log;
  TestVault vault;
  vault.write("file", "x");
  // `file` would have to be a folder for this path, but it is a regular file and has to keep its
  // text.
  auto blocked = notes::write_note_sync(vault.app, {vault.id, "file/n.md", "x", std::nullopt});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
  EXPECT_EQ(vault.read("file"), "x");
  // The log names the folder by its resolved path, so the expected line is built from the
  // canonical root.
  EXPECT_THAT(log.lines_of("fennowick_lib::features::notes::service"),
              testing::Contains("ERROR Failed to create directory " + (fs::canonical(vault.root) / "file").string() +
                                ": Not a directory (os error 20)"));
}

TEST(NoteWrites, KeepThePermissionBitsOfTheNote) {
  TestVault vault;
  vault.write("private.md", "secret");
  ::chmod((vault / "private.md").c_str(), 0600);
  // A file newly made under the common umask 022 can't be writable for the group, so 0664 shows
  // that the bits are carried over from the old note. The 0600 note shows that a save does not
  // open a private note to others.
  vault.write("shared.md", "x");
  ::chmod((vault / "shared.md").c_str(), 0664);
  ASSERT_TRUE(notes::write_note_sync(vault.app, {vault.id, "private.md", "still secret", std::nullopt}).ok());
  ASSERT_TRUE(notes::write_note_sync(vault.app, {vault.id, "shared.md", "y", std::nullopt}).ok());
  EXPECT_EQ(mode_of(vault / "private.md"), 0600u);
  EXPECT_EQ(mode_of(vault / "shared.md"), 0664u);
  EXPECT_EQ(vault.read("private.md"), "still secret");
}

TEST(NoteChanges, RefuseTheRepositoryAndTheVaultsOwnSettings) {
  TestVault vault;
  vault.write(".git/config", "[core]");
  vault.write(".fennowick/settings.json", "{}");
  vault.write("docs/.git/HEAD", "ref");
  vault.write("docs/.fennowick/kept.md", "deeper settings are ordinary");
  vault.write("note.md", "n");
  // A second way into the repository under a harmless name; the path text `repo/config` has no
  // protected segment in it.
  fs::create_directory_symlink(vault / ".git", vault / "repo");

  // `.git` is protected at any depth, and the empty segment in `a//.git/b.md` does not hide it.
  // Some of these paths name nothing on disk and still get the protected error, so that check
  // comes before the one for existence.
  for (const char* path : {".git/config", ".git/hooks/post-checkout", ".fennowick/settings.json", "docs/.git/HEAD",
                           "a//.git/b.md", "repo/config"}) {
    // Writing and creating stop at the link `repo` itself, while deleting and renaming follow it
    // as a folder and find `.git` behind it, so their error is the protected one. The comparison
    // goes through std::string because two `const char*` would be compared by address.
    EXPECT_EQ(notes::write_note_sync(vault.app, {vault.id, path, "pwned", std::nullopt}).error(),
              path == std::string("repo/config") ? "note path contains symlink component" : kProtected)
        << path;
    EXPECT_EQ(notes::create_note_sync(vault.app, {vault.id, std::string(path) + ".md", ""}).error(),
              path == std::string("repo/config") ? "note path contains symlink component" : kProtected)
        << path;
    EXPECT_EQ(notes::delete_note_sync(vault.app, {vault.id, path}).error(), kProtected) << path;
    EXPECT_EQ(notes::rename_note_sync(vault.app, {vault.id, path, "moved.md"}).error(), kProtected) << path;
    // The target of a rename is checked like its source; otherwise `note.md` could be moved into
    // the repository.
    EXPECT_EQ(notes::rename_note_sync(vault.app, {vault.id, "note.md", path}).error(), kProtected) << path;
  }
  EXPECT_EQ(vault.read(".git/config"), "[core]");
  EXPECT_EQ(vault.read(".fennowick/settings.json"), "{}");
  EXPECT_EQ(vault.read("docs/.git/HEAD"), "ref");
  EXPECT_EQ(vault.read("note.md"), "n");
  // The vault's settings are protected at its root alone, so a `.fennowick` folder further down is
  // an ordinary one.
  EXPECT_TRUE(notes::write_note_sync(vault.app, {vault.id, "docs/.fennowick/kept.md", "ok", std::nullopt}).ok());
  // Whole segments are compared, so a name that merely begins with `.git` is allowed.
  EXPECT_TRUE(notes::write_note_sync(vault.app, {vault.id, ".gitignore.md", "ok", std::nullopt}).ok());
}

TEST(NoteCreation, ExclusiveWithItsFoldersAndItsRecord) {
  TestVault vault;
  vault.write("taken.md");
  vault.folder("folder.md");
  EXPECT_EQ(notes::create_note_sync(vault.app, {vault.id, "taken.md", "x"}).error(), "note already exists");
  // A folder of that name takes the place just as a note does.
  EXPECT_EQ(notes::create_note_sync(vault.app, {vault.id, "folder.md", "x"}).error(), "note already exists");
  // Besides counting `taken.md`, this call makes the service keep a listing of the root. Without
  // it the last check of this test could not tell whether creating a note drops that listing.
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->notes.size(), 1u);

  auto created = notes::create_note_sync(vault.app, {vault.id, "a/b/Empty.md", ""});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->size_bytes, 0);
  // A note without a heading takes its title from the file name, without the ending.
  EXPECT_EQ(created->title, "Empty");
  EXPECT_EQ(created->path, "a/b/Empty.md");
  auto top = notes::create_note_sync(vault.app, {vault.id, "Top.md", "# Heading\n"});
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->title, "Heading");
  // The root's kept listing was dropped: the new note shows at once.
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->notes.size(), 2u);
}

TEST(NoteDeletion, RemovesTheEntryItselfNeverWhatALinkLeadsTo) {
  TestVault vault;
  vault.write("real.md", "keep me");
  vault.write("../outside.md", "keep me too");
  // One link leads to a note in the vault and one outside it. Both have to be deletable, since
  // removing a link does not touch what it points to.
  fs::create_symlink(vault / "real.md", vault / "link.md");
  fs::create_symlink(vault.tmp / "outside.md", vault / "out.md");
  vault.write("folder/inner.md");

  ASSERT_TRUE(notes::delete_note_sync(vault.app, {vault.id, "link.md"}).ok());
  ASSERT_TRUE(notes::delete_note_sync(vault.app, {vault.id, "out.md"}).ok());
  EXPECT_FALSE(vault.exists("link.md"));
  EXPECT_FALSE(vault.exists("out.md"));
  EXPECT_EQ(vault.read("real.md"), "keep me");
  EXPECT_EQ(fennowick_lib::test_support::read_text(vault.tmp / "outside.md"), "keep me too");

  // Deleting a note refuses a folder, so its contents can't be lost through this command.
  EXPECT_EQ(notes::delete_note_sync(vault.app, {vault.id, "folder"}).error(), "Is a directory (os error 21)");
  EXPECT_TRUE(vault.exists("folder/inner.md"));
  EXPECT_EQ(notes::delete_note_sync(vault.app, {vault.id, "missing.md"}).error(),
            "No such file or directory (os error 2)");
  ASSERT_TRUE(notes::delete_note_sync(vault.app, {vault.id, "real.md"}).ok());
  EXPECT_FALSE(vault.exists("real.md"));
}

TEST(NoteRenames, NeverReplaceAndMoveLinksAsLinks) {
  TestVault vault;
  vault.write("Plan.md", "plan");
  vault.write("other.md", "other");
  vault.write("target.md", "the link's target");
  fs::create_symlink(vault / "target.md", vault / "link.md");

  EXPECT_EQ(notes::rename_note_sync(vault.app, {vault.id, "Plan.md", "other.md"}).error(), "note already exists");
  EXPECT_EQ(vault.read("other.md"), "other");
  // The target exists here as well, but it is the note itself, so this is not a refusal.
  ASSERT_TRUE(notes::rename_note_sync(vault.app, {vault.id, "Plan.md", "Plan.md"}).ok());
  // A change of case alone. Where the file system ignores case, the target seems to exist already
  // although it is the same file, so a plain check for a taken name would refuse it.
  ASSERT_TRUE(notes::rename_note_sync(vault.app, {vault.id, "Plan.md", "plan.md"}).ok());
  EXPECT_EQ(vault.read("plan.md"), "plan");
  EXPECT_FALSE(vault.exists("Plan.md"));
  // The folders of the target are made on the way, and the new name needs no `.md` ending.
  ASSERT_TRUE(notes::rename_note_sync(vault.app, {vault.id, "plan.md", "archive/2024/plan"}).ok());
  EXPECT_EQ(vault.read("archive/2024/plan"), "plan");

  // The link holds an absolute path, so it still leads to `target.md` from its new folder.
  ASSERT_TRUE(notes::rename_note_sync(vault.app, {vault.id, "link.md", "archive/link.md"}).ok());
  EXPECT_TRUE(fs::is_symlink(vault / "archive" / "link.md"));
  EXPECT_EQ(vault.read("target.md"), "the link's target");
  EXPECT_THAT(vault.tmp.names_in(vault.root), ElementsAre("archive", "other.md", "target.md"))
      << "no temporary name left behind";
  EXPECT_EQ(notes::rename_note_sync(vault.app, {vault.id, "missing.md", "x.md"}).error(),
            "No such file or directory (os error 2)");
}

// The search's index of the vault is dropped by every change to the set of its files, and only
// then.
TEST(NoteChanges, DropTheVaultsFileIndexWhenTheSetOfFilesChanges) {
  namespace file_search = fennowick_lib::features::file_search;
  TestVault vault;
  // The state has to be registered with the app before the first step, so that the note commands
  // can reach the index they drop.
  auto& search = vault.app.manage_new<file_search::FileSearchState>();
  auto generation = [&] {
    auto slot = search.indexes->slot(vault.id);
    // A vault that has no slot yet counts as generation 0, so the first drop shows as a rise too.
    return slot ? slot->generation : 0;
  };
  vault.write("a.md", "a");
  vault.folder("f");
  struct Step {
    const char* what;
    std::function<bool()> run;
    bool drops;
  };
  // The steps build on one another and have to stay in this order. `n.md` is created, renamed to
  // `m.md` and then deleted; the folder `g` is created, renamed to `h` and then deleted. Saving
  // over `a.md` and adding an empty folder leave the set of files as it was. A move with an empty
  // list still drops the index, whereas the refused delete at the end does not.
  const Step steps[] = {
      {"write_note",
       [&] {
         return notes::write_note_sync(vault.app, {vault.id, "a.md", "b", std::nullopt}).ok();
       },
       false},
      {"create_folder",
       [&] {
         return notes::create_folder_sync(vault.app, {vault.id, "", "g"}).ok();
       },
       false},
      {"create_note",
       [&] {
         return notes::create_note_sync(vault.app, {vault.id, "n.md", ""}).ok();
       },
       true},
      {"rename_note",
       [&] {
         return notes::rename_note_sync(vault.app, {vault.id, "n.md", "m.md"}).ok();
       },
       true},
      {"delete_note",
       [&] {
         return notes::delete_note_sync(vault.app, {vault.id, "m.md"}).ok();
       },
       true},
      {"rename_folder",
       [&] {
         return notes::rename_folder_sync(vault.app, {vault.id, "g", "h"}).ok();
       },
       true},
      {"move_items",
       [&] {
         return notes::move_items_sync(vault.app, {vault.id, {{"a.md", false}}, "f", false}).ok();
       },
       true},
      {"move_items of nothing",
       [&] {
         return notes::move_items_sync(vault.app, {vault.id, {}, "", false}).ok();
       },
       true},
      {"delete_folder",
       [&] {
         return notes::delete_folder_sync(vault.app, {vault.id, "h"}).ok();
       },
       true},
      {"a refused delete",
       [&] {
         // The step succeeds when the delete is refused, hence the negation.
         return !notes::delete_note_sync(vault.app, {vault.id, ".git/x"}).ok();
       },
       false},
  };
  for (const auto& step : steps) {
    auto before = generation();
    // Stops at the first failure, because later steps need what earlier ones left on disk.
    ASSERT_TRUE(step.run()) << step.what;
    // Asks for a rise and not for exactly one, so a command may drop the index more than once.
    EXPECT_EQ(generation() > before, step.drops) << step.what;
  }
}

// Only regular files with names that are text are notes: a FIFO named like a note is never
// listed, read or replaced, and a name the page could not open again is not offered.
TEST(NoteFiles, OnlyRegularFilesWithTextNamesAreNotes) {
  TestVault vault;
  vault.write("plain.md", "P");
  vault.write("sub/inner.md", "I");
  // Opening a FIFO for reading normally waits until somebody opens it for writing. Code that
  // opened this one like a note could hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((vault / "pipe.md").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((vault / "sub" / "pipe.md").c_str(), 0600), 0);
  // In UTF-8 the byte 0xE9 starts a sequence of three bytes, but a dot follows, so the name is not
  // valid text.
  std::string not_text = "caf\xe9.md";
  vault.write(not_text, "L");
  // 0xFF does not occur in UTF-8. The note's own name is fine here, but its path runs through a
  // folder whose name is not, so both are left out.
  vault.write("f\xff/x.md", "X");

  auto listed = notes::list_notes_sync(vault.app, vault.id);
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> paths;
  for (const auto& meta : *listed) paths.push_back(meta.path);
  EXPECT_THAT(paths, ElementsAre("plain.md", "sub/inner.md"));
  EXPECT_THAT(*notes::list_folders_sync(vault.app, vault.id), ElementsAre("sub"));
  // The trailing slash marks subfolders, which are put ahead of the notes when the page is
  // flattened below. The limit of 50 is far above what these folders hold, so one page shows
  // everything.
  const std::pair<const char*, std::vector<std::string>> pages[] = {{"", {"sub/", "plain.md"}},
                                                                    {"sub", {"sub/inner.md"}}};
  for (const auto& [folder, expected] : pages) {
    auto page = notes::list_folder_contents_sync(vault.app, vault.id, folder, 0, 50);
    ASSERT_TRUE(page.ok()) << page.error();
    std::vector<std::string> shown;
    for (const auto& sub : page->subfolders) shown.push_back(sub.path + "/");
    for (const auto& note : page->notes) shown.push_back(note.path);
    EXPECT_EQ(shown, expected) << folder;
  }

  EXPECT_EQ(notes::read_note_sync(vault.app, vault.id, "pipe.md").error(), "not a regular file");
  // A save that puts a new file in the note's place would turn the FIFO into a regular file, so
  // the kind of the old entry has to be checked first.
  EXPECT_EQ(notes::write_note_sync(vault.app, {vault.id, "pipe.md", "over", std::nullopt}).error(),
            "not a regular file");
  struct stat status {};
  // lstat looks at the entry without opening it, so this check can't block on the FIFO.
  ASSERT_EQ(::lstat((vault / "pipe.md").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is still there";
  // The refused save must not leave its temporary file in the vault either.
  EXPECT_THAT(vault.tmp.names_in(vault.root), testing::Not(testing::Contains(testing::HasSubstr(".tmp"))));
}
