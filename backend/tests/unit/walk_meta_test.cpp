/*
 * Checks how a vault folder is walked and how note counts, titles and metadata are drawn from its
 * files. Each test builds a real tree in a temporary folder, with links, FIFOs and locked folders
 * where needed, then compares what the walk or the notes service reports. The walk calls back for
 * each entry and takes an optional second callback for errors. The counting tests rely on the same
 * skipping of `.git` and `.fennowick` that the walk tests pin down first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "features/notes/service.hpp"
#include "shared/walk.hpp"
#include "support/temp_folder.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace walk = fennowick_lib::shared::walk;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

// Every reported entry as "depth kind relative-path".
std::vector<std::string> walked(const fs::path& start) {
  // The starting folder is reported too, at depth 0, and its path relative to itself is `.`.
  // Entries keep the order in which the walk gave them, which the order check on `docs` needs.
  std::vector<std::string> seen;
  walk::walk_visible(start, [&](const walk::WalkEntry& entry) {
    const char* kind = entry.is_folder() ? "dir" : entry.is_file() ? "file" : entry.is_symlink() ? "link" : "other";
    std::string relative = entry.path.lexically_relative(start).string();
    seen.push_back(std::to_string(entry.depth) + " " + kind + " " + relative);
  });
  return seen;
}

}  // namespace

TEST(VaultWalks, SkipGitAndFennowickAndReportEverythingElse) {
  TempFolder vault;
  fs::create_directories(vault / ".git" / "objects");
  write_text(vault / ".git" / "objects" / "x.md", "");
  fs::create_directories(vault / ".fennowick" / "sessions");
  write_text(vault / ".fennowick" / "settings.json", "{}");
  // A `.git` below the top is skipped as well, so `docs/.git/hidden.md` must not turn up.
  fs::create_directories(vault / "docs" / ".git");
  write_text(vault / "docs" / "plan.md", "");
  write_text(vault / "docs" / ".git" / "hidden.md", "");
  // Other dotted folders are ordinary, and names are compared whole: `.fennowick-not` is reported
  // although it starts like a skipped name.
  fs::create_directories(vault / ".obsidian");
  write_text(vault / ".obsidian" / "seen.md", "");
  write_text(vault / ".fennowick-not", "");
  // A folder named like a note is still reported as a folder. The link to `docs` is reported as a
  // link and not entered, so `plan.md` appears once.
  fs::create_directories(vault / "c.md");
  fs::create_symlink(vault / "docs", vault / "docs-link");
  ::mkfifo((vault / "pipe").c_str(), 0600);

  auto entries = walked(vault.path());
  // Must stop the test when empty, since `front()` and `begin() + 1` below need at least one
  // entry.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), "0 dir .");
  // Unordered, because the file system decides the order in which a folder lists its entries.
  EXPECT_THAT(std::vector<std::string>(entries.begin() + 1, entries.end()),
              UnorderedElementsAre("1 dir docs", "2 file docs/plan.md", "1 dir .obsidian", "2 file .obsidian/seen.md",
                                   "1 file .fennowick-not", "1 dir c.md", "1 link docs-link", "1 other pipe"));
  // Each folder comes before what lies below it.
  auto position = [&](const std::string& line) { return std::find(entries.begin(), entries.end(), line); };
  EXPECT_LT(position("1 dir docs"), position("2 file docs/plan.md"));

  EXPECT_THAT(walked(vault / ".git"), ElementsAre()) << "a walk started at a hidden folder reports nothing";
  EXPECT_THAT(walked(vault / "docs-link"), ElementsAre("0 dir .", "1 file plan.md"))
      << "a starting folder that is a link is followed";
  // Without an error callback a missing start just reports nothing.
  EXPECT_THAT(walked(vault / "missing"), ElementsAre());
}

TEST(VaultWalks, ReportUnreadableFoldersAsErrorsAndGoOn) {
  // Root may read a folder with mode 0, so no error would come and the test could not pass.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempFolder vault;
  fs::create_directories(vault / "locked");
  write_text(vault / "locked" / "in.md", "");
  write_text(vault / "open.md", "");
  ::chmod((vault / "locked").c_str(), 0);
  std::vector<std::string> errors;
  walk::walk_visible(
      vault.path(), [](const walk::WalkEntry&) {},
      [&](const walk::WalkError& error) { errors.push_back(error.message); });
  // The locked folder gives one error and the walk goes on to `open.md`, the one note counted
  // below. The mode is put back at the end, since `in.md` can't be removed while its folder is
  // locked.
  EXPECT_THAT(errors, ElementsAre("Permission denied (os error 13)"));
  EXPECT_EQ(notes::count_notes_at(vault.path()), 1u);
  ::chmod((vault / "locked").c_str(), 0700);
}

TEST(VaultWalks, NeverFollowAFolderSwappedForALinkWhileWalking) {
  TempFolder tmp;
  fs::create_directories(tmp / "vault" / "swapped");
  fs::create_directories(tmp / "outside");
  write_text(tmp / "outside" / "secret.md", "");
  write_text(tmp / "vault" / "kept.md", "");
  std::vector<std::string> files;
  std::vector<std::string> errors;
  walk::walk_visible(
      tmp / "vault",
      [&](const walk::WalkEntry& entry) {
        // The callback runs after the walk has seen the folder but before it opens it, so the swap
        // falls right between the two. `fs::remove` works because the folder is empty.
        if (entry.is_folder() && entry.path.filename() == "swapped") {
          fs::remove(entry.path);
          fs::create_directory_symlink(tmp / "outside", entry.path);
        }
        if (entry.is_file()) files.push_back(entry.path.filename().string());
      },
      [&](const walk::WalkError& error) { errors.push_back(error.path.filename().string()); });
  // Had the walk followed the link, `secret.md` would be listed here. It reports the swapped
  // folder as an error instead.
  EXPECT_THAT(files, ElementsAre("kept.md"));
  EXPECT_THAT(errors, ElementsAre("swapped"));
}

TEST(VaultWalks, CountNotesByExactExtensionAmongRegularFiles) {
  TempFolder vault;
  // Only the first and last names count: the extension must be exactly `.md` in lower case, and
  // `.md` alone is a name without an extension.
  for (const char* name : {"a.md", "b.MD", "c.markdown", "d.md.bak", ".md", "e.txt", ".hidden.md"}) {
    write_text(vault / name, "");
  }
  // The folder `f.md` and the link `link.md` have the right extension but are not regular files.
  // `.trash` is walked like any other folder, however deep.
  fs::create_directories(vault / "f.md");
  fs::create_symlink(vault / "a.md", vault / "link.md");
  fs::create_directories(vault / ".git");
  write_text(vault / ".git" / "g.md", "");
  fs::create_directories(vault / ".fennowick");
  write_text(vault / ".fennowick" / "h.md", "");
  fs::create_directories(vault / ".trash" / "deep");
  write_text(vault / ".trash" / "deep" / "i.md", "");
  // a.md, .hidden.md and .trash/deep/i.md.
  EXPECT_EQ(notes::count_notes_at(vault.path()), 3u);

  struct Case {
    const char* path;
    bool note;
  };
  // The check looks at the path text alone, and none of these files exist. A slash at the end is
  // ignored, so `a.md/` passes here, though a real folder of that name is not counted above.
  const Case names[] = {{"a.md", true},      {"dir/a.md", true},    {"a.MD", false},  {".md", false},
                        {"a.md.bak", false}, {"a.markdown", false}, {"x/.md", false}, {"a.b.md", true},
                        {"a.md/", true},     {"md", false}};
  for (const auto& c : names) EXPECT_EQ(walk::is_note_file(c.path), c.note) << c.path;
}

TEST(NoteTitles, ComeFromALeadingHashHeadingElseTheStem) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string content;
    const char* title;
  };
  // The first line that isn't blank decides: it must start with a hash and a plain space, and have
  // text after it, else the file's stem is the title. A tab won't do, and a byte order mark counts
  // as text before the hash. Trimming covers Unicode blanks. Only the first 8192 bytes are read.
  // In `far.md` the heading starts just past them. In `cut.md`, 8181 blanks and `# Cut ` make 8187
  // bytes and the first tick 8190, so two of the second tick's three bytes fit and become one
  // replacement character.
  const Case cases[] = {
      {"plan.md", "# Project plan \nbody", "Project plan"},
      {"indented.md", "   # Project plan", "Project plan"},
      {"blank-lines.md", "\n  \t\n\n# Later heading", "Later heading"},
      {"crlf.md", "\r\n# Windows title\r\nbody", "Windows title"},
      {"no-space.md", "#Title", "no-space"},
      {"two-hashes.md", "## Title", "two-hashes"},
      {"tab.md", "#\tTitle", "tab"},
      {"alone.md", "#", "alone"},
      {"hash-blank.md", "#   ", "hash-blank"},
      {"prose-first.md", "Some text\n# Heading", "prose-first"},
      {"bom.md", "\xEF\xBB\xBF# Title", "bom"},
      {"wide-space.md", "\xE3\x80\x80# Ideographic\xC2\xA0", "Ideographic"},
      {"empty.md", "", "empty"},
      {"My.Notes.md", "text", "My.Notes"},
      {".hidden", "text", ".hidden"},
      {"far.md", std::string(8192, '\n') + "# Too far", "far"},
      {"cut.md", std::string(8181, ' ') + "# Cut \xE2\x9C\x93\xE2\x9C\x93", "Cut \xE2\x9C\x93\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    write_text(folder / c.name, c.content);
    EXPECT_EQ(notes::extract_title(folder / c.name), c.title) << c.name;
  }
  // A folder, a missing file and a FIFO have no text to read, so each falls back to its stem
  // without an error.
  fs::create_directories(folder / "folder.md");
  EXPECT_EQ(notes::extract_title(folder / "folder.md"), "folder");
  EXPECT_EQ(notes::extract_title(folder / "missing.md"), "missing");
  ::mkfifo((folder / "pipe.md").c_str(), 0600);
  EXPECT_EQ(notes::extract_title(folder / "pipe.md"), "pipe") << "a FIFO must not block the read";
}

TEST(NoteMetadata, NamesTimesAndSizes) {
  TempFolder vault;
  fs::create_directories(vault / "docs");
  write_text(vault / "docs" / "Plan.md", "# The plan\n");
  // The two names differ only in case, so this test needs a file system that tells them apart.
  write_text(vault / "docs" / "Plan.MD", "x");
  // 1.5 s after the epoch, and once before it.
  struct timeval times[2] = {{1, 500000}, {1, 500000}};
  ::utimes((vault / "docs" / "Plan.md").c_str(), times);

  // The path is kept as it was given: `./` is accepted and not tidied away in the id or path.
  auto meta = notes::build_note_meta(vault.path(), "docs/./Plan.md");
  ASSERT_TRUE(meta.ok()) << meta.error();
  EXPECT_EQ(meta->id, "docs/./Plan.md");
  EXPECT_EQ(meta->path, "docs/./Plan.md");
  EXPECT_EQ(meta->name, "Plan");
  EXPECT_EQ(meta->title, "The plan");
  // 1 s and 500000 µs make 1500 ms. The text has ten characters and a line break, hence 11 bytes.
  EXPECT_EQ(meta->mtime_ms, 1500);
  EXPECT_EQ(meta->size_bytes, 11);
  EXPECT_EQ(
      Json(*meta).dump(),
      R"({"id":"docs/./Plan.md","path":"docs/./Plan.md","name":"Plan","title":"The plan","mtime_ms":1500,"size_bytes":11})");
  // Only an exact `.md` is cut from the name, so `Plan.MD` keeps its extension.
  EXPECT_EQ(notes::build_note_meta(vault.path(), "docs/Plan.MD")->name, "Plan.MD");

  struct timeval before_epoch[2] = {{-100, 0}, {-100, 0}};
  ::utimes((vault / "docs" / "Plan.MD").c_str(), before_epoch);
  // Times before 1970 are reported as 0, never as negative numbers.
  EXPECT_EQ(notes::build_note_meta(vault.path(), "docs/Plan.MD")->mtime_ms, 0);
  // Takes a full path, not a vault and a note path, and gives the time in milliseconds and then
  // the size.
  auto file = notes::file_meta(vault / "docs" / "Plan.md");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->first, 1500);
  EXPECT_EQ(file->second, 11u);

  EXPECT_EQ(notes::build_note_meta(vault.path(), "docs/gone.md").error(), "No such file or directory (os error 2)");
  // A path with `..` is refused for its segments, while the missing file above gives the system's
  // own error.
  EXPECT_EQ(notes::build_note_meta(vault.path(), "../x.md").error(), "note path contains invalid segments");
  EXPECT_EQ(notes::file_meta(vault / "gone.md").error(), "No such file or directory (os error 2)");
}
