/*
 * Tests the index behind the file search, from the files on disk up to the service calls. The
 * fixture lays out a small vault with files that belong in the index and near misses that do not;
 * the ranking and limit tests pass in plain lists of paths instead and need no disk. The caching
 * tests hand FileSearchIndexes a builder that counts its runs, then follow a vault's slot as
 * searches fill it and invalidations empty it and raise its generation. The last test takes the
 * same steps through the service functions, with the vault registered in a FakeApp.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "features/file_search/index.hpp"
#include "features/file_search/service.hpp"
#include "features/file_search/state.hpp"
#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace file_search = fennowick_lib::features::file_search;
namespace workspace = fennowick_lib::features::workspace::service;
namespace fs = std::filesystem;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using file_search::FileSearchHit;
using file_search::FileSearchIndexes;
using file_search::VaultFileIndex;
using testing::ElementsAre;

namespace {

// Log expectations pick out the captured lines by this target, so it has to equal the one the
// service logs under.
constexpr const char* kServiceTarget = "fennowick_lib::features::file_search::service";

std::vector<std::string> hit_paths(const std::vector<FileSearchHit>& hits) {
  std::vector<std::string> paths;
  for (const auto& hit : hits) paths.push_back(hit.path);
  return paths;
}

// Gives the paths in index order, which is the order that breaks ties, not in the order of any
// ranking.
std::vector<std::string> all_paths(const VaultFileIndex& index) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < index.size(); ++i) paths.emplace_back(index.path(i));
  return paths;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed result is
// reported here and becomes an empty list, so the calling test goes on.
std::vector<FileSearchHit> hits_or_fail(fennowick_lib::base::Result<std::vector<FileSearchHit>> result) {
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? std::move(result).value() : std::vector<FileSearchHit>{};
}

// Five of the nine files written here are expected in the index. Plan.MD and notes.markdown fall
// out by their ending, .git/x.md and .fennowick/y.md by their folder. The folder dir.md must be
// entered but not listed itself, and a hidden note in a visible folder counts.
class FileIndex : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(vault / "notes" / "2024");
    fs::create_directories(vault / "sub");
    fs::create_directories(vault / "dir.md");
    fs::create_directories(vault / ".git");
    fs::create_directories(vault / ".fennowick");
    fs::create_directories(vault / "\u00e9");
    for (const char* note : {"plan.md", "notes/2024/plan.md", "sub/.hidden.md", "dir.md/inner.md", "\u00e9/x.md",
                             "Plan.MD", "notes.markdown", ".git/x.md", ".fennowick/y.md"}) {
      write_text(vault / note, "# Note\n");
    }
    // A link to a note is no regular file, so link.md must not show up beside plan.md.
    fs::create_symlink(vault / "plan.md", vault / "link.md");
  }

  // Has to stay above vault: members are initialised in the order they are declared, and vault is
  // made from tmp.
  TempFolder tmp;
  fs::path vault = tmp / "Vault";
};

}  // namespace

TEST_F(FileIndex, HoldsTheRegularMarkdownFilesInByteOrder) {
  auto index = VaultFileIndex::build(vault);
  ASSERT_TRUE(index.ok()) << index.error();
  // The accented folder comes last because its first UTF-8 byte, 0xC3, is greater than that of any
  // ASCII letter.
  EXPECT_THAT(all_paths(*index),
              ElementsAre("dir.md/inner.md", "notes/2024/plan.md", "plan.md", "sub/.hidden.md", "\u00e9/x.md"));
  // Offsets count UTF-16 units, not bytes: "dir.md/" gives 7 and "notes/2024/" gives 11, while the
  // accented letter and its slash give 2 although they take 3 bytes.
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < index->size(); ++i) offsets.push_back(index->name_offset(i));
  EXPECT_THAT(offsets, ElementsAre(7, 11, 0, 4, 2));
}

TEST_F(FileIndex, AFolderThatIsGoneOrNoFolderIsNoIndex) {
  EXPECT_FALSE(VaultFileIndex::build(tmp / "gone").ok());
  EXPECT_FALSE(VaultFileIndex::build(vault / "plan.md").ok());

  LogCapture logs;
  FileSearchIndexes indexes;
  // build() reports the missing folder as an error, but a search turns it into an empty list that
  // is still ok, with a warning in the log.
  auto hits = hits_or_fail(indexes.search("v", tmp / "gone", "plan", 10));
  EXPECT_TRUE(hits.empty());
  EXPECT_FALSE(indexes.slot("v").has_value()) << "nothing is cached for a folder that is not there";
  EXPECT_THAT(logs.lines_of(kServiceTarget),
              ElementsAre("WARN File index for v not built: No such file or directory (os error 2)"));

  // Once the folder is back the same vault id finds its notes.
  fs::rename(vault, tmp / "gone");
  EXPECT_THAT(hit_paths(hits_or_fail(indexes.search("v", tmp / "gone", "plan", 10))),
              ElementsAre("plan.md", "notes/2024/plan.md"));
}

TEST(FileSearchRanking, EqualScoresGoShorterFirstInAVaultAndInGivenOrderForSuppliedPaths) {
  file_search::fuzzy::Matcher matcher;
  auto query = file_search::pattern::FzfPattern::parse("plan");
  auto vault = VaultFileIndex::from_relative_paths({"long/plan.md", "y/plan.md", "x/plan.md"});
  auto vault_hits = vault.search(query, matcher, 10);
  // The two short paths have 9 characters and long/plan.md has 12. y was given before x, yet x
  // comes first: at equal length the order of the paths decides, not the order they were given in.
  EXPECT_THAT(hit_paths(vault_hits), ElementsAre("x/plan.md", "y/plan.md", "long/plan.md"));
  EXPECT_EQ(vault_hits[0].score, vault_hits[2].score);

  auto supplied =
      VaultFileIndex::from_paths(std::vector<std::string>{"/v/long/plan.md", "/v/y/plan.md", "/v/x/plan.md"});
  // The longest path stays in front here, so neither length nor name may break a tie between
  // supplied paths.
  EXPECT_THAT(hit_paths(supplied.search(query, matcher, 10)),
              ElementsAre("/v/long/plan.md", "/v/y/plan.md", "/v/x/plan.md"));

  // A pattern of no terms lists everything by the tie-break alone.
  auto everything = file_search::pattern::FzfPattern::parse("!");
  // All four score 0. By length they are 4, 4, 5 and 7 characters, so a limit of 3 drops aaaa.md
  // although it sorts before b.md.
  auto mixed = VaultFileIndex::from_relative_paths({"zz.md", "b.md", "aaaa.md", "a.md"});
  auto listed = mixed.search(everything, matcher, 3);
  EXPECT_THAT(hit_paths(listed), ElementsAre("a.md", "b.md", "zz.md"));
  EXPECT_EQ(listed[0].score, 0u);
  EXPECT_TRUE(listed[0].match_indices.empty());

  // The best score first, whatever the length.
  auto ranked = VaultFileIndex::from_relative_paths({"a/xplanx.md", "some/long/folder/plan.md"});
  // The winner has 24 characters against 11; its "plan" starts the file name, while the other sits
  // inside a word.
  EXPECT_THAT(hit_paths(ranked.search(query, matcher, 10)), ElementsAre("some/long/folder/plan.md", "a/xplanx.md"));
}

TEST(FileSearchRanking, LimitsAndBlankQueries) {
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) paths.push_back("/n/note-" + std::to_string(i) + ".md");
  FileSearchIndexes indexes;
  // 300 paths match and 1000 are asked for, but one search returns at most 200.
  EXPECT_EQ(hits_or_fail(indexes.search_supplied_paths(paths, "note", 1000)).size(), 200u);
  EXPECT_EQ(hits_or_fail(indexes.search_supplied_paths(paths, "note", 7)).size(), 7u);
  EXPECT_TRUE(hits_or_fail(indexes.search_supplied_paths(paths, "note", 0)).empty());
  EXPECT_TRUE(hits_or_fail(indexes.search_supplied_paths(paths, " \t ", 10)).empty());
  // The selection keeps the best: the one note whose name is the query comes first.
  paths.push_back("/n/note.md");
  // The other notes match as well, with a gap for the part after "note", and the best one stands
  // last. The search must therefore weigh all 301 paths before it cuts the list to 1.
  EXPECT_EQ(hits_or_fail(indexes.search_supplied_paths(paths, "note.md", 1)).at(0).path, "/n/note.md");
  // Duplicates stay duplicates; nothing is looked up on disk.
  EXPECT_THAT(hit_paths(hits_or_fail(indexes.search_supplied_paths({"/x/a.md", "/x/a.md"}, "a", 10))),
              ElementsAre("/x/a.md", "/x/a.md"));
}

TEST(FileSearchHits, AreWrittenWithTheirKeysInOrderAndUtf16Positions) {
  FileSearchIndexes indexes;
  auto hits = hits_or_fail(indexes.search_supplied_paths({"notes/2024/plan.md"}, "plan", 10));
  ASSERT_EQ(hits.size(), 1u);
  fennowick_lib::base::json::Json json = hits;
  // The score is copied from the hit, so this pins the keys and their order but leaves the scoring
  // free to change.
  EXPECT_EQ(json.dump(), R"([{"path":"notes/2024/plan.md","name_offset":11,"score":)" + std::to_string(hits[0].score) +
                             R"(,"match_indices":[11,12,13,14]}])");

  // A decomposed letter and an emoji: each matched character covers all of its UTF-16 units.
  const std::string path = "\U0001F600/cafe\u0301.md";
  // The emoji takes units 0 and 1 and the slash 2, so the name starts at 3. The query's single
  // accented letter matches the letter and separate accent in the path, which cover 6 and 7; four
  // matched characters thus give five positions.
  auto accented = hits_or_fail(indexes.search_supplied_paths({path}, "caf\u00e9", 10));
  ASSERT_EQ(accented.size(), 1u);
  EXPECT_EQ(accented[0].name_offset, 3u);
  EXPECT_THAT(accented[0].match_indices, ElementsAre(3, 4, 5, 6, 7));
  auto emoji = hits_or_fail(indexes.search_supplied_paths({path}, "\U0001F600", 10));
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_THAT(emoji[0].match_indices, ElementsAre(0, 1));
  EXPECT_EQ(file_search::index::name_offset_of("\u00e9/x.md"), 2u);
  EXPECT_EQ(file_search::index::name_offset_of("plan.md"), 0u);
}

TEST_F(FileIndex, IsBuiltOnceAndAgainAfterEveryInvalidation) {
  std::atomic<int> builds = 0;
  // Stands in for the default builder so that the test can count how often the folder is really
  // read.
  FileSearchIndexes indexes([&](const fs::path& folder) {
    ++builds;
    return VaultFileIndex::build(folder);
  });
  // A blank query builds and caches the index, and returns nothing.
  EXPECT_TRUE(hits_or_fail(indexes.search("v", vault, "  ", 50)).empty());
  EXPECT_EQ(builds, 1);
  ASSERT_TRUE(indexes.slot("v").has_value());
  EXPECT_TRUE(indexes.slot("v")->index);
  EXPECT_EQ(hit_paths(hits_or_fail(indexes.search("v", vault, "plan", 50))).size(), 2u);
  EXPECT_EQ(builds, 1);

  // Written before the invalidation, so the rebuild that follows must pick it up.
  write_text(vault / "planning.md", "");
  indexes.invalidate("v");
  // The slot outlives the invalidation: its generation goes from 0 to 1 and only the index is let
  // go.
  EXPECT_EQ(indexes.slot("v")->generation, 1u);
  EXPECT_FALSE(indexes.slot("v")->index);
  EXPECT_THAT(hit_paths(hits_or_fail(indexes.search("v", vault, "plan", 50))),
              ElementsAre("plan.md", "planning.md", "notes/2024/plan.md"));
  EXPECT_EQ(builds, 2);
  // Other vaults keep theirs.
  indexes.invalidate("w");
  EXPECT_TRUE(indexes.slot("v")->index);
}

TEST_F(FileIndex, AnInvalidationDuringABuildServesTheBuildButCachesNothing) {
  LogCapture logs;
  // The builder needs the object it is being passed to. The pointer is set after construction and
  // before the first search, which is when the builder first runs.
  FileSearchIndexes* self = nullptr;
  int builds = 0;
  FileSearchIndexes indexes([&](const fs::path& folder) {
    // Only the first build is disturbed. The call goes back into the same object on the same
    // thread, so search must not hold a plain mutex while it builds, or this would hang.
    if (++builds == 1) self->invalidate("v");
    return VaultFileIndex::build(folder);
  });
  self = &indexes;
  EXPECT_EQ(hits_or_fail(indexes.search("v", vault, "plan", 50)).size(), 2u);
  ASSERT_TRUE(indexes.slot("v").has_value());
  EXPECT_FALSE(indexes.slot("v")->index);
  // The slot keeps the raised generation without an index, which is what makes the next search
  // build afresh.
  EXPECT_EQ(indexes.slot("v")->generation, 1u);
  EXPECT_THAT(logs.lines_of(kServiceTarget), ElementsAre("DEBUG File index for v was stale on arrival; not cached"));
  // The next search builds again and keeps it.
  EXPECT_EQ(hits_or_fail(indexes.search("v", vault, "plan", 50)).size(), 2u);
  EXPECT_EQ(builds, 2);
  EXPECT_TRUE(indexes.slot("v")->index);
}

TEST_F(FileIndex, TheCommandsResolveTheVaultAndRankThroughTheState) {
  FakeApp app;
  // The registry must be in place before register_root, and the root registered before a search
  // can turn "v1" into a folder.
  app.manage_new<workspace::RootRegistry>();
  auto& state = app.manage_new<file_search::FileSearchState>();
  workspace::register_root(app, "v1", vault);

  auto hits = file_search::service::search_files(app, state, "v1", "plan", 50).wait();
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_THAT(hit_paths(*hits), ElementsAre("plan.md", "notes/2024/plan.md"));
  auto missing = file_search::service::search_files(app, state, "nope", "plan", 50).wait();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "unknown path") << "no data folder: the registry file cannot be found";

  file_search::service::invalidate_index(app, "v1");
  // The search above filled the slot at generation 0, so a 1 shows that the call reached the state
  // managed by the app.
  EXPECT_EQ(state.indexes->slot("v1")->generation, 1u);
  // This app has no FileSearchState at all; invalidating must then simply return.
  FakeApp bare;
  file_search::service::invalidate_index(bare, "v1");

  // Neither path exists: supplied paths are ranked as text.
  auto supplied = file_search::service::search_paths(state, {"/gone/a.md", "/gone/b.md"}, "b", 10).wait();
  ASSERT_TRUE(supplied.ok());
  EXPECT_THAT(hit_paths(*supplied), ElementsAre("/gone/b.md"));
}
