/*
 * Exercises the list rules behind the recent files commands without touching a file: each function
 * takes a list and returns the changed one. Paths are normalized before they are compared, entries
 * are ordered newest first, and a change cuts the list to 200. The last test checks the strict
 * JSON reading of entries, including the position that each error reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "features/recent_files/store.hpp"

namespace store = fennowick_lib::features::recent_files::store;
using store::RecentFileEntry;
using store::RecentFiles;
using testing::ElementsAre;

namespace {

std::vector<std::string> paths_of(const RecentFiles& list) {
  std::vector<std::string> paths;
  for (const auto& entry : list) paths.push_back(entry.path);
  return paths;
}

// Builds a list that is already newest first: entry `i` gets the time `newest - i`, so the highest
// number is the oldest.
RecentFiles numbered(int count, std::int64_t newest) {
  RecentFiles list;
  for (int i = 0; i < count; ++i) list.push_back({"/v/" + std::to_string(i) + ".md", "", newest - i});
  return list;
}

}  // namespace

TEST(RecentFilesStore, NormalizesPathsWithoutTouchingBackslashes) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* title;
  };
  // Trailing slashes go, but a path made of slashes alone keeps one. The title is the last path
  // component with one `.md` taken off, in lower case only: `a.md.md` gives `a.md` and `x.MD`
  // stays whole. With a blank after it, `a.md ` no longer ends in `.md`.
  const Case cases[] = {
      {"/a/b///", "/a/b", "b"},
      {"///", "/", ""},
      {"/", "/", ""},
      {"", "", ""},
      {"/v/Notes/Plan.md", "/v/Notes/Plan.md", "Plan"},
      {"/v/x.MD", "/v/x.MD", "x.MD"},
      {"/v/a.md.md", "/v/a.md.md", "a.md"},
      {"/v/archive/", "/v/archive", "archive"},
      // A backslash is a byte of a Linux file name like any other.
      {"/v/a\\b.md", "/v/a\\b.md", "a\\b"},
      {"\\", "\\", "\\"},
      {" /v/a.md ", " /v/a.md ", "a.md "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::normalize_path(c.path), c.normalized) << c.path;
    EXPECT_EQ(store::default_title(c.path), c.title) << c.path;
  }
}

TEST(RecentFilesStore, RecordingKeepsOneEntryAPathTheLaterTimeAndTheNewTitle) {
  RecentFiles list = {{"/v/b.md", "b", 200}, {"/v/a.md", "Old", 100}};
  auto recorded = store::record(list, {"/v/a.md/", "", 50});
  // The trailing slash is dropped first, so this hits the existing `/v/a.md`. The time stays at
  // 100, the later of 100 and 50, while the empty title replaces `Old` with the default `a`.
  EXPECT_EQ(recorded, (RecentFiles{{"/v/b.md", "b", 200}, {"/v/a.md", "a", 100}}));
  recorded = store::record(recorded, {"/v/a.md", "Plan", 300});
  // With time 300 the entry overtakes `/v/b.md` and moves to the front.
  EXPECT_EQ(recorded, (RecentFiles{{"/v/a.md", "Plan", 300}, {"/v/b.md", "b", 200}}));
  // A title is kept exactly as sent.
  EXPECT_EQ(store::record({}, {"/v/a.md", "  Plan ", 1}).at(0).title, "  Plan ");
  // Equal times: the new entry after the existing one.
  EXPECT_THAT(paths_of(store::record({{"/v/x.md", "x", 5}}, {"/v/y.md", "", 5})), ElementsAre("/v/x.md", "/v/y.md"));
  // Nothing is checked about the path.
  EXPECT_EQ(store::record({}, {"", "", 1}), (RecentFiles{{"", "", 1}}));
  // Paths are compared exactly.
  EXPECT_EQ(store::record({{"/v/A.md", "A", 1}}, {"/v/a.md", "", 2}).size(), 2u);
}

TEST(RecentFilesStore, HoldsAtMostTwoHundredNewestFirst) {
  // Passed through `normalize_list` first, so that comparing `older` with it below shows only what
  // recording changed.
  auto full = store::normalize_list(numbered(200, 1000));
  auto newer = store::record(full, {"/v/new.md", "", 2000});
  ASSERT_EQ(newer.size(), 200u);
  EXPECT_EQ(newer.front().path, "/v/new.md");
  // The times run from 1000 down to 801. The new entry pushes out `/v/199.md` at 801, which leaves
  // `/v/198.md` at 802 as the last.
  EXPECT_EQ(newer.back().path, "/v/198.md");
  auto older = store::record(full, {"/v/old.md", "", 1});
  EXPECT_EQ(older, full) << "an entry older than all 200 is cut at once";

  // A hand-edited list is kept as it is until a change normalises it.
  RecentFiles edited = numbered(300, 5000);
  // Puts the list out of order and, with the next line, adds a duplicate: the front is now
  // `/v/299.md`, the oldest entry. Recording `/v/0.md` with the time it already has then leaves
  // normalizing as the only change.
  std::reverse(edited.begin(), edited.end());
  edited.push_back(edited.front());
  auto normalized = store::record(edited, {"/v/0.md", "", 5000});
  ASSERT_EQ(normalized.size(), 200u);
  EXPECT_EQ(normalized.front().path, "/v/0.md");
  // Sorted again, the 200 newest are numbers 0 to 199, with times from 5000 down to 4801.
  EXPECT_EQ(normalized.back().path, "/v/199.md");
}

TEST(RecentFilesStore, ForgetsAPathAndWhatLiesBelowIt) {
  RecentFiles list = {{"/v/notes", "n", 5},
                      {"/v/notes/a.md", "a", 4},
                      {"/v/notes-old/a.md", "a", 3},
                      {"/v/NOTES/b.md", "b", 2},
                      {"/v/x.md", "x", 1}};
  auto kept = paths_of(store::forget(list, "/v/notes/"));
  // Only the path itself and what follows it after a slash are dropped. `/v/notes-old` merely
  // shares its first letters and `/v/NOTES` differs in case, so both stay.
  EXPECT_THAT(kept, ElementsAre("/v/notes-old/a.md", "/v/NOTES/b.md", "/v/x.md"));
  // An empty path matches nothing; treating it as a bare prefix would wipe the whole list.
  EXPECT_EQ(store::forget(list, ""), list);
  EXPECT_EQ(store::forget(list, "/"), list) << "none of them is / or lies below //";
}

TEST(RecentFilesStore, RenamesAPathAndWhatLiesBelowItWithDefaultTitles) {
  RecentFiles list = {
      {"/v/a.md", "a", 3}, {"/v/m.md", "Meeting", 2}, {"/v/old/x/y.md", "y", 1}, {"/v/older.md", "older", 0}};
  auto renamed = store::rename(list, "/v/a.md", "/v/b.md");
  // The title `a` was the default for the old path, so it is recomputed as `b` for the new one.
  // `Meeting` below was not a default and is kept.
  EXPECT_EQ(renamed.at(0), (RecentFileEntry{"/v/b.md", "b", 3}));
  renamed = store::rename(renamed, "/v/m.md", "/v/n.md");
  EXPECT_EQ(renamed.at(1), (RecentFileEntry{"/v/n.md", "Meeting", 2}));
  renamed = store::rename(renamed, "/v/old/", "/v/new");
  // What lies below `/v/old` keeps the rest of its path, and `/v/older.md` is not below it.
  EXPECT_THAT(paths_of(renamed), ElementsAre("/v/b.md", "/v/n.md", "/v/new/x/y.md", "/v/older.md"));
  // Onto a listed path: the more recently visited survives.
  auto merged = store::rename({{"/v/a.md", "a", 1}, {"/v/b.md", "b", 9}}, "/v/a.md", "/v/b.md");
  // The moved entry arrives at `/v/b.md` with time 1 and loses to the one already there with time
  // 9.
  EXPECT_EQ(merged, (RecentFiles{{"/v/b.md", "b", 9}}));
  // Both names normalize to the same path, so nothing changes; an empty source path changes
  // nothing either.
  EXPECT_EQ(store::rename(list, "/v/a.md", "/v/a.md/"), list);
  EXPECT_EQ(store::rename(list, "", "/v/b.md"), list);
}

TEST(RecentFilesStore, ReadsEntriesStrictly) {
  namespace json = fennowick_lib::base::json;
  using Entries = std::vector<RecentFileEntry>;
  auto read = [](const char* text) { return json::parse_as<Entries>(text); };
  // An entry may be an object, where unknown keys are ignored, or an array in field order.
  // Negative times are accepted.
  auto good = read(R"([{"path":"/a.md","title":"A","last_visited_at":5,"extra":1},["/b.md","B",-3]])");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(*good, (Entries{{"/a.md", "A", 5}, {"/b.md", "B", -3}}));
  struct Refusal {
    const char* text;
    const char* error;
  };
  // Columns count from 1 and point at the last character read: `1.5` fills columns 48 to 50, so
  // its error says 50, and a missing field is noticed at the closing brace in column 29. Column 0
  // means the value was refused before anything was consumed. The integer 9223372036854775808 is
  // one more than an `i64` can hold.
  const Refusal refusals[] = {
      {R"([{"path":"/a.md","title":"A"}])", "missing field `last_visited_at` at line 1 column 29"},
      {R"([{"path":"/a.md","title":"A","last_visited_at":1.5}])",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 50"},
      {R"([{"path":"/a.md","title":null,"last_visited_at":1}])",
       "invalid type: null, expected a string at line 1 column 29"},
      {R"([{"path":"/a.md","title":"A","last_visited_at":"1"}])",
       "invalid type: string \"1\", expected i64 at line 1 column 50"},
      {R"([{"path":"/a.md","title":"A","last_visited_at":9223372036854775808}])",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 66"},
      {R"([{"path":"/a.md","path":"/b.md","title":"A","last_visited_at":1}])",
       "duplicate field `path` at line 1 column 23"},
      {R"({"path":"/a.md"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& refusal : refusals) {
    auto result = read(refusal.text);
    ASSERT_FALSE(result.ok()) << refusal.text;
    EXPECT_EQ(result.error(), refusal.error) << refusal.text;
  }
  // Whitespace after the list is no trailing text, so a file that ends in a newline still reads.
  EXPECT_TRUE(read("[]\n").ok());
}
