// The reading commands' workers on real folders: every note, every folder, one note with its
// text and metadata.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json/value.hpp"
#include "features/notes/reading.hpp"
#include "support/log_capture.hpp"
#include "support/test_vault.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TestVault;
using testing::ElementsAre;

namespace {

// The log target whose lines the tests pick out of the capture.
constexpr std::string_view kNotesServiceTarget = "fennowick_lib::features::notes::service";

// Keeps the order of the listing, so a comparison with ElementsAre checks the sorting as well as
// the contents.
std::vector<std::string> meta_paths(const std::vector<notes::NoteMeta>& metas) {
  std::vector<std::string> paths;
  for (const auto& meta : metas) paths.push_back(meta.path);
  return paths;
}

// Sets the access and modification times alike. lutimes does not follow a link, so given one it
// would change the link's own time and leave its target alone.
void set_mtime(const fs::path& path, long seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ::lutimes(path.c_str(), times);
}

}  // namespace

TEST(NoteListing, EveryNoteOfTheVaultSortedByBytesWithoutHiddenFoldersOrLinks) {
  LogCapture log;
  TestVault vault;
  vault.write("Zeta.md", "# Zeta note\n");
  vault.write("alpha.md");
  vault.write("alpha/beta.md", "\n  # Beta  \n");
  vault.write("alpha/gamma.MD");
  vault.write("Ideas.markdown");
  vault.write(".md");
  vault.write(".obsidian/kept.md");
  vault.write(".git/hidden.md");
  vault.write("docs/.git/deeper.md");
  vault.write(".fennowick/settings.md");
  vault.folder("folder.md");
  fs::create_symlink(vault / "Zeta.md", vault / "link.md");
  fs::create_directory_symlink(vault / "alpha", vault / "alpha-link");

  auto notes_found = notes::list_notes_sync(vault.app, vault.id);
  ASSERT_TRUE(notes_found.ok()) << notes_found.error();
  // In byte order `.` (0x2E) comes before `/` (0x2F), which puts `alpha.md` ahead of
  // `alpha/beta.md`, and capitals come before small letters. `gamma.MD`, `Ideas.markdown` and the
  // bare `.md` do not count as notes.
  EXPECT_THAT(meta_paths(*notes_found), ElementsAre(".obsidian/kept.md", "Zeta.md", "alpha.md", "alpha/beta.md"));
  // The time is taken from the result because it can't be known beforehand; the size can, as `#
  // Zeta note` and its newline make 12 bytes.
  EXPECT_EQ(Json((*notes_found)[1]).dump(),
            R"({"id":"Zeta.md","path":"Zeta.md","name":"Zeta","title":"Zeta note","mtime_ms":)" +
                std::to_string((*notes_found)[1].mtime_ms) + R"(,"size_bytes":12})");
  // The heading is found after a blank line and with spaces around it, and comes back trimmed.
  EXPECT_EQ((*notes_found)[3].title, "Beta");
  EXPECT_THAT(log.lines_of(kNotesServiceTarget), testing::Contains("INFO Listing notes vault_id=" + vault.id));

  auto folders = notes::list_folders_sync(vault.app, vault.id);
  ASSERT_TRUE(folders.ok());
  // `docs` is listed although a `.git` folder is all it holds, and `folder.md` is a folder
  // whatever its name says; the link to `alpha` is left out.
  EXPECT_THAT(*folders, ElementsAre(".obsidian", "alpha", "docs", "folder.md"));
}

TEST(NoteListing, EmptyVaultsAndUnknownVaults) {
  LogCapture log;
  TestVault vault;
  EXPECT_TRUE(notes::list_notes_sync(vault.app, vault.id)->empty());
  EXPECT_TRUE(notes::list_folders_sync(vault.app, vault.id)->empty());
  // An id that belongs to no vault; the four commands below have to answer it with the same error.
  std::string unknown(64, 'a');
  EXPECT_EQ(notes::list_notes_sync(vault.app, unknown).error(), "vault not found");
  EXPECT_EQ(notes::list_folders_sync(vault.app, unknown).error(), "vault not found");
  EXPECT_EQ(notes::read_note_sync(vault.app, unknown, "a.md").error(), "vault not found");
  EXPECT_EQ(notes::read_note_meta_sync(vault.app, unknown, "a.md").error(), "vault not found");
  EXPECT_THAT(log.lines_of(kNotesServiceTarget),
              testing::Contains("ERROR Failed to resolve vault path for " + unknown + ": vault not found"));
}

TEST(NoteReading, TextAndMetadataOrTheExactRefusal) {
  LogCapture log;
  TestVault vault;
  vault.write("Daily/Plan.md", "# Plan\n\nText");
  vault.write("Plan.txt", "plain");
  vault.write("bad.md", "\xFF\xFE");
  vault.write("old.md", "old");
  // Five seconds before 1970. The last two checks of this test expect such a time to be reported
  // as 0, not as a negative number.
  set_mtime(vault / "old.md", -5);
  vault.folder("folder.md");
  // Lands beside the vault's root, where the link `out.md` made next leads.
  vault.write("../outside.md", "secret");
  fs::create_symlink(vault.tmp / "outside.md", vault / "out.md");
  fs::create_symlink(vault / "Plan.txt", vault / "in.md");

  auto doc = notes::read_note_sync(vault.app, vault.id, "Daily/Plan.md");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->markdown, "# Plan\n\nText");
  EXPECT_EQ(doc->meta.name, "Plan");
  EXPECT_EQ(doc->meta.title, "Plan");
  EXPECT_EQ(doc->meta.size_bytes, 12);
  // The first 45 characters end inside the path, which fixes the order of the first fields and
  // stops before the time, which differs from run to run.
  EXPECT_EQ(Json(*doc).dump().substr(0, 45), R"({"meta":{"id":"Daily/Plan.md","path":"Daily/P)");

  struct Case {
    std::string note_id;
    std::string outcome;
  };
  // Reading does not ask for the `.md` ending, and a name loses that ending but keeps others, as
  // `Plan.txt` shows. Through the link `in.md` the text is the target's, while the name comes from
  // the path that was asked for.
  const Case cases[] = {
      {"Plan.txt", "ok Plan.txt plain"},
      {"Daily/./Plan.md", "ok Plan # Plan\n\nText"},
      {"in.md", "ok in plain"},
      {"bad.md", "error stream did not contain valid UTF-8"},
      {"missing.md", "error No such file or directory (os error 2)"},
      {"folder.md", "error Is a directory (os error 21)"},
      {"out.md", "error note path escapes vault"},
      {"../outside.md", "error note path contains invalid segments"},
      {"/Plan.txt", "error note path must be relative"},
  };
  for (const auto& c : cases) {
    auto read = notes::read_note_sync(vault.app, vault.id, c.note_id);
    std::string got = read ? "ok " + read->meta.name + " " + read->markdown : "error " + read.error();
    EXPECT_EQ(got, c.outcome) << c.note_id;
  }
  EXPECT_THAT(log.lines_of(kNotesServiceTarget),
              testing::Contains("ERROR Failed to read note bad.md: stream did not contain valid UTF-8"));

  // The id and path come back as they were asked for, with the dot segment still in them, although
  // the same file is read.
  auto meta = notes::read_note_meta_sync(vault.app, vault.id, "Daily/./Plan.md");
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->id, "Daily/./Plan.md");
  EXPECT_EQ(meta->path, "Daily/./Plan.md");
  // Metadata can be had for a note whose bytes are not UTF-8, although reading its text is refused
  // above.
  EXPECT_TRUE(notes::read_note_meta_sync(vault.app, vault.id, "bad.md").ok());
  EXPECT_EQ(notes::read_note_meta_sync(vault.app, vault.id, "old.md")->mtime_ms, 0);
  EXPECT_EQ(notes::read_note_sync(vault.app, vault.id, "old.md")->meta.mtime_ms, 0);
}

TEST(NoteReading, SeveralNotesMetadataInTheOrderAskedEachAsItsOwnRead) {
  TestVault vault;
  vault.write("Daily/Plan.md", "# Plan\n\nText");
  vault.write("b.md", "bee");
  vault.folder("folder.md");
  vault.write("../outside.md", "secret");
  fs::create_symlink(vault.tmp / "outside.md", vault / "out.md");
  // Mixes good and failing ids and asks for `b.md` twice, so a result that skipped failures or
  // merged repeats would have the wrong length.
  const std::vector<std::string> ids = {"b.md",   "missing.md", "Daily/Plan.md", "folder.md",
                                        "out.md", "../up.md",   "/abs.md",       "b.md"};
  auto readings = notes::read_notes_meta_sync(vault.app, vault.id, ids);
  ASSERT_TRUE(readings.ok()) << readings.error();
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
  // `i`.
  ASSERT_EQ(readings->size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto alone = notes::read_note_meta_sync(vault.app, vault.id, ids[i]);
    const auto& reading = (*readings)[i];
    if (alone) {
      // Comparing the optional with a plain value also fails when it is empty, so a missing
      // reading can't pass here.
      EXPECT_EQ(reading.meta, *alone) << ids[i];
    } else {
      EXPECT_FALSE(reading.meta.has_value()) << ids[i];
      EXPECT_EQ(reading.error, alone.error()) << ids[i];
    }
  }
  EXPECT_EQ((*readings)[1].error, "No such file or directory (os error 2)");
  EXPECT_EQ((*readings)[2].meta->title, "Plan");
  EXPECT_TRUE(notes::read_notes_meta_sync(vault.app, vault.id, {})->empty());
  // An unknown vault fails the whole call, while a note that can't be read leaves its error in its
  // own entry and the others go on.
  EXPECT_EQ(notes::read_notes_meta_sync(vault.app, std::string(64, 'a'), ids).error(), "vault not found");
}

// Another program rewrites the note in place over and over while it is read: whenever a whole
// version comes back, its time is never that of a later version (which would let the next save
// overwrite that later text without a conflict).
TEST(NoteReading, TheTimeHandedOutNeverBelongsToNewerText) {
  TestVault vault;
  constexpr int kVersions = 400;
  // The 50,000 characters make a rewrite take long enough for reads to fall into the middle of
  // one.
  auto version = [](int n) { return "# Version " + std::to_string(n) + "\n" + std::string(50'000, 'x') + "\n"; };
  vault.write("busy.md", version(0));
  std::vector<std::int64_t> written_at(kVersions + 1, 0);
  written_at[0] = notes::file_meta(vault / "busy.md")->first;
  std::atomic<bool> reading{true};
  std::thread writer([&] {
    for (int n = 1; n <= kVersions; ++n) {
      fennowick_lib::test_support::write_text(vault / "busy.md", version(n));
      // The same thread writes and then takes the time, with no other write between, so slot `n`
      // holds the time of version `n`.
      written_at[static_cast<std::size_t>(n)] = notes::file_meta(vault / "busy.md")->first;
    }
  });
  std::vector<std::pair<int, std::int64_t>> seen;
  // Ends after 2,000 whole readings, or sooner once the final version has been seen, since nothing
  // changes after that.
  while (seen.size() < 2000 && reading) {
    auto doc = notes::read_note_sync(vault.app, vault.id, "busy.md");
    if (!doc) continue;
    // `# Version ` is 10 characters long, so the number starts at offset 10.
    int n = std::atoi(doc->markdown.c_str() + 10);
    // Comparing the whole text drops readings that caught a half-written file; their times prove
    // nothing.
    if (doc->markdown.starts_with("# Version ") && doc->markdown == version(n))
      seen.emplace_back(n, doc->meta.mtime_ms);
    if (n == kVersions) reading = false;
  }
  // The times are written by the other thread without a lock, so they may be read only after it
  // has been joined.
  writer.join();
  ASSERT_FALSE(seen.empty());
  for (const auto& [n, mtime] : seen) {
    // An older time is allowed. Version 7 handed out with the time of version 6 costs the next
    // save a needless conflict, but with the time of version 8 that save would pass the check and
    // wipe out version 8.
    EXPECT_LE(mtime, written_at[static_cast<std::size_t>(n)]) << "version " << n;
  }
}
