// Single Markdown files outside any vault, on real files in a temporary folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "features/notes/external.hpp"
#include "features/notes/service.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace external = fennowick_lib::features::notes::external;
namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::platform::ipc::Bytes;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace {

// The log target under which the tests look for the module's messages.
constexpr const char* kExternalTarget = "fennowick_lib::features::notes::external";
// The system's text for ENOENT followed by its number, as it ends the messages about absent files.
const std::string kMissing = "No such file or directory (os error 2)";

// The file has to exist, because the result is dereferenced unchecked.
std::int64_t mtime_of(const fs::path& path) { return notes::file_meta(path)->first; }

// Every command's refusal of a path, as one text.
std::vector<std::string> external_refusals(const std::string& path) {
  // The order is read, read meta, write, create, write image, and ReadRefusals matches by that
  // position. Use it with paths that all five refuse, since error() is taken without looking at
  // ok().
  return {
      external::read_external_note_sync(path).error(),
      external::read_external_note_meta_sync(path).error(),
      external::write_external_note_sync({path, "x", std::nullopt}).error(),
      external::create_external_note_sync({path, "x", false}).error(),
      external::write_external_image_asset_sync(Bytes{1}, {path, "image/png", std::nullopt, std::nullopt}).error(),
  };
}

// Gives each test a fresh folder, so the listings of names start out empty.
class ExternalNotes : public testing::Test {
 protected:
  TempFolder tmp;
};

}  // namespace

TEST_F(ExternalNotes, PathsMustBeAbsoluteMarkdownPaths) {
  // The tilde is not expanded: "~/a.md" counts as a relative path like the others.
  for (const char* path : {"notes/a.md", "", "~/a.md", "./a.md"}) {
    EXPECT_THAT(external_refusals(path), testing::Each(std::string("file path must be absolute"))) << path;
  }
  // Neither file exists, yet the message is about the extension, so that check comes before the
  // file is opened.
  EXPECT_THAT(external_refusals("/x/a.pdf"), testing::Each(std::string("/x/a.pdf is not a Markdown file")));
  EXPECT_THAT(external_refusals("/x/a"), testing::Each(std::string("/x/a is not a Markdown file")));
  // Accepted whatever the extension's case: what follows is the file's absence.
  for (const char* name : {"A.MD", "a.Markdown", "a.txt", "a.mdx"}) {
    std::string path = (tmp / name).string();
    EXPECT_EQ(external::read_external_note_sync(path).error(), "cannot open " + path + ": " + kMissing) << name;
  }
}

TEST_F(ExternalNotes, ReadingGivesTheResolvedFileWithItsMeta) {
  fs::create_directories(tmp / "real");
  write_text(tmp / "real" / "Trip.md", "\n  # Trip to the sea  \nbody\n");
  fs::create_directories(tmp / "links");
  fs::create_symlink(tmp / "real" / "Trip.md", tmp / "links" / "link.md");
  // The path goes through ".." and a symbolic link. Path and id must both come out as the real
  // file, so that one note has one id however it is reached.
  std::string given = (tmp / "links" / ".." / "links" / "link.md").string();
  std::string resolved = (tmp / "real" / "Trip.md").string();

  auto doc = external::read_external_note_sync(given);
  ASSERT_TRUE(doc.ok()) << doc.error();
  // The text comes back unchanged, with its blank first line and trailing spaces; trimming applies
  // to the title alone.
  EXPECT_EQ(doc->markdown, "\n  # Trip to the sea  \nbody\n");
  EXPECT_EQ(doc->meta.path, resolved);
  EXPECT_EQ(doc->meta.id, resolved);
  EXPECT_EQ(doc->meta.name, "Trip.md");
  EXPECT_EQ(doc->meta.title, "Trip to the sea");
  // Bytes of the whole file: 1 for the first newline, 21 for the heading line, 1 for its newline
  // and 5 for "body" with its newline.
  EXPECT_EQ(doc->meta.size_bytes, 28);
  EXPECT_EQ(doc->meta.mtime_ms, mtime_of(resolved));

  auto meta = external::read_external_note_meta_sync(given);
  ASSERT_TRUE(meta.ok()) << meta.error();
  // The command that returns just the meta must agree with the full read in all fields.
  EXPECT_EQ(*meta, doc->meta);

  write_text(tmp / "plain.md", "no heading");
  // Without a heading the title falls back to the file name minus its extension.
  EXPECT_EQ(external::read_external_note_meta_sync((tmp / "plain.md").string())->title, "plain");
}

TEST_F(ExternalNotes, ReadRefusals) {
  fs::create_directories(tmp / "folder.md");
  fs::create_symlink(tmp / "folder.md", tmp / "to-folder.md");
  for (const char* name : {"folder.md", "to-folder.md"}) {
    // The messages name the resolved folder even when the path given was the link. Creating is the
    // exception, as it meets the taken name first.
    EXPECT_THAT(
        external_refusals((tmp / name).string()),
        ElementsAre((tmp / "folder.md").string() + " is not a file", (tmp / "folder.md").string() + " is not a file",
                    (tmp / "folder.md").string() + " is not a file",
                    // Creating over a folder: the exclusive create finds the name taken.
                    "note already exists", (tmp / "folder.md").string() + " is not a file"))
        << name;
  }

  // A lone 0xE9 at the end opens a multi-byte UTF-8 sequence that never finishes, so the text is
  // invalid.
  write_text(tmp / "latin1.md", "caf\xe9");
  // Has to exist before the read, or the logged line would be missed.
  LogCapture logs;
  auto read = external::read_external_note_sync((tmp / "latin1.md").string());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "stream did not contain valid UTF-8");
  EXPECT_THAT(logs.lines_of(kExternalTarget),
              testing::Contains("ERROR Failed to read external note " + (tmp / "latin1.md").string() +
                                ": stream did not contain valid UTF-8"));
}

TEST_F(ExternalNotes, WritingChecksTheTimeOnlyWhenGivenAndKeepsThePermissions) {
  std::string path = (tmp / "a.md").string();
  write_text(path, "old");
  ::chmod(path.c_str(), 0640);

  // Without an expected time the write goes ahead whatever the file's current time is.
  auto written = external::write_external_note_sync({path, "one", std::nullopt});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_text(path), "one");
  EXPECT_EQ(written->value(), mtime_of(path));
  // Mode 0640 was set before the write and must survive it, also if the file is replaced by a new
  // one.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));

  // The time returned by a write is what the caller passes as the expected time of the next one.
  auto checked = external::write_external_note_sync({path, "two", mtime_of(path)});
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(read_text(path), "two");
  EXPECT_EQ(checked->value(), mtime_of(path));

  // One less and one more than the real time are both refused, so the comparison is for equality
  // and not for "newer than". Zero is a time like any other and does not switch the check off.
  for (std::int64_t stale : {mtime_of(path) - 1, mtime_of(path) + 1, std::int64_t{0}}) {
    auto refused = external::write_external_note_sync({path, "three", stale});
    ASSERT_FALSE(refused.ok()) << stale;
    EXPECT_EQ(refused.error(), "conflict:mtime_mismatch") << stale;
  }
  EXPECT_EQ(read_text(path), "two");

  // A file deleted meanwhile is not a conflict, and nothing is created in its place.
  fs::remove(path);
  // With or without an expected time the answer is the same: absence is found before times are
  // compared.
  for (std::optional<std::int64_t> expected : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{5}}) {
    EXPECT_EQ(external::write_external_note_sync({path, "four", expected}).error(),
              "cannot open " + path + ": " + kMissing);
  }
  EXPECT_THAT(tmp.names(), testing::IsEmpty());
}

TEST_F(ExternalNotes, CreatingRefusesMissingFoldersAndTakenNames) {
  fs::create_directories(tmp / "docs");
  write_text(tmp / "file.txt", "");
  struct Case {
    std::string path;
    std::string error;
  };
  // One parent folder is absent, the other is a regular file. Both are tried with the overwrite
  // flag off and on, because that flag concerns the note and not its folder.
  const std::vector<Case> cases = {
      {(tmp / "missing" / "a.md").string(), "cannot write to " + (tmp / "missing").string() + ": " + kMissing},
      {(tmp / "file.txt" / "a.md").string(), (tmp / "file.txt").string() + " is not a folder"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(external::create_external_note_sync({test.path, "x", false}).error(), test.error) << test.path;
    EXPECT_EQ(external::create_external_note_sync({test.path, "x", true}).error(), test.error) << test.path;
  }
  EXPECT_FALSE(fs::exists(tmp / "missing")) << "folders are never created";

  std::string path = (tmp / "docs" / "new.md").string();
  auto created = external::create_external_note_sync({path, "# New\n", false});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(read_text(path), "# New\n");
  EXPECT_EQ(created->path, path);
  EXPECT_EQ(created->title, "New");
  EXPECT_EQ(created->size_bytes, 6);

  // With the flag off an existing note is refused and keeps its text, while the same path with the
  // flag on is replaced below.
  auto again = external::create_external_note_sync({path, "other", false});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "note already exists");
  EXPECT_EQ(read_text(path), "# New\n");

  auto replaced = external::create_external_note_sync({path, "replaced text", true});
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(read_text(path), "replaced text");
  EXPECT_EQ(replaced->size_bytes, 13);
  EXPECT_EQ(replaced->mtime_ms, mtime_of(path));
  EXPECT_THAT(TempFolder::names_in(tmp / "docs"), ElementsAre("new.md")) << "no temporary file left";
}

TEST_F(ExternalNotes, OfConcurrentExclusiveCreatesExactlyOneWins) {
  std::string path = (tmp / "race.md").string();
  // Atomic because all threads count into them. Any other error raises neither counter, so
  // expecting 1 and 7 also catches unexpected failures.
  std::atomic<int> wins = 0, taken = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto created = external::create_external_note_sync({path, "writer " + std::to_string(i), false});
      if (created.ok()) {
        ++wins;
      } else if (created.error() == "note already exists") {
        ++taken;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wins, 1);
  EXPECT_EQ(taken, 7);
  // The pattern has to match the whole text, so content mixed from two writers would fail.
  EXPECT_THAT(read_text(path), MatchesRegex("writer [0-7]"));
}

TEST_F(ExternalNotes, ACreateWhoseContentCannotBeWrittenLeavesNoFile) {
  // Each test runs in a process of its own: the file-size limit ends with it.
  ::signal(SIGXFSZ, SIG_IGN);
  // Kept so that the limit can be put back right after the call, before the assertions run.
  // Restoring works because only the soft limit is lowered.
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  // The text is 20 bytes long, so the file can be created but not filled. With SIGXFSZ ignored the
  // write returns an error instead of ending the process.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path = (tmp / "big.md").string();
  auto created = external::create_external_note_sync({path, "more than four bytes", false});
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "File too large (os error 27)");
  EXPECT_FALSE(fs::exists(path)) << "no empty or partial note left behind";
}

TEST_F(ExternalNotes, ImagesAreWrittenBesideTheNote) {
  fs::create_directories(tmp / "docs");
  std::string note = (tmp / "docs" / "Trip Notes.md").string();
  write_text(note, "# Trip");
  // A few bytes will do, since the test just compares what was stored; the extension comes from
  // the MIME type.
  Bytes png{0x89, 'P', 'N', 'G'};

  auto pasted = external::write_external_image_asset_sync(png, {note, "image/png", std::nullopt, std::nullopt});
  ASSERT_TRUE(pasted.ok()) << pasted.error();
  // Without a typed name the file is called after the note, in lower case with hyphens: "Trip
  // Notes.md" gives "trip-notes-", then digits and the extension.
  EXPECT_THAT(*pasted, MatchesRegex("trip-notes-[0-9]+\\.png"));
  EXPECT_EQ(read_text(tmp / "docs" / *pasted), "\x89PNG");

  // The folder part of the typed name is dropped, so "../shot" stays beside the note, and neither
  // "x.gif" nor its extension is used.
  auto named = external::write_external_image_asset_sync(png, {note, "image/png", "x.gif", std::string("../shot")});
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(*named, "shot.png");
  // Different content under the same name, so the read below can tell a replacement from a write
  // that was skipped.
  Bytes second{'2'};
  ASSERT_TRUE(
      external::write_external_image_asset_sync(second, {note, "image/png", std::nullopt, std::string("shot")}).ok());
  EXPECT_EQ(read_text(tmp / "docs" / "shot.png"), "2") << "the same typed name replaces the image";

  // A typed name that names the note itself cannot replace it.
  auto as_note =
      external::write_external_image_asset_sync(png, {note, "image/png", std::nullopt, std::string("Trip Notes.md")});
  ASSERT_TRUE(as_note.ok()) << as_note.error();
  // The image extension is appended even though the typed name has one already, which keeps the
  // result different from the note's own name.
  EXPECT_EQ(*as_note, "Trip Notes.md.png");
  EXPECT_EQ(read_text(note), "# Trip");

  // Nothing usable is left of a name made of dots, so it is refused rather than replaced by a
  // generated one.
  EXPECT_EQ(
      external::write_external_image_asset_sync(png, {note, "image/png", std::nullopt, std::string("...")}).error(),
      "invalid custom filename");
  // The note itself has to exist before an image can be placed beside it.
  EXPECT_EQ(external::write_external_image_asset_sync(
                png, {(tmp / "gone.md").string(), "image/png", std::nullopt, std::nullopt})
                .error(),
            "cannot open " + (tmp / "gone.md").string() + ": " + kMissing);
}

// Runs the asynchronous forms of the commands once each. Every call is waited for before the next,
// because the later ones need the file that the first creates.
TEST_F(ExternalNotes, CommandsRunOnTheBlockingPool) {
  std::string path = (tmp / "a.md").string();
  ASSERT_TRUE(external::create_external_note({path, "x", false}).wait().ok());
  EXPECT_EQ(external::read_external_note(path).wait()->markdown, "x");
  EXPECT_EQ(external::read_external_note_meta(path).wait()->path, path);
  auto mtime = external::write_external_note({path, "y", std::nullopt}).wait();
  ASSERT_TRUE(mtime.ok());
  EXPECT_EQ(mtime->value(), mtime_of(path));
}
