// Paged folder listings and folder statistics on real folders, the Markdown probe of subfolders,
// and the listing cache with a clock the test turns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/folder_stats.hpp"
#include "support/test_vault.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::TestVault;
using testing::ElementsAre;

namespace {

// The page's children in listing order: folders as "name/kind", notes by path.
std::vector<std::string> children(const notes::FolderContents& page) {
  // Folders and notes sit in two separate vectors, so this result puts folders first whatever the
  // page holds. What ElementsAre really checks is the order inside each group.
  std::vector<std::string> out;
  // Each folder is dumped as its whole JSON object, so an expected value must spell out both keys,
  // path and then markdown_subtree, exactly as they are serialised.
  for (const auto& folder : page.subfolders) out.push_back(Json(folder).dump());
  for (const auto& note : page.notes) out.push_back(note.path);
  return out;
}

// Success and failure both become one string, so a single EXPECT_EQ covers either outcome and a
// mismatch prints the error text instead of a bare false.
std::string stats_text(const fennowick_lib::base::Result<notes::FolderStats>& result) {
  if (!result) return "error " + result.error();
  return std::to_string(result->note_count) + " notes " + std::to_string(result->folder_count) + " folders";
}

// Time for the cache that moves only when a test changes elapsed. The function from now() keeps a
// pointer to this object, so the clock must be declared before the cache that uses it and must
// outlive it.
class ListingClock {
 public:
  // Reads elapsed at each call, not when the function is made, so a later change to elapsed is
  // seen by a cache that already holds the function.
  notes::FolderCache::Now now() {
    return [this] { return start_ + elapsed; };
  }
  std::chrono::milliseconds elapsed{0};

 private:
  // Taken once from the real clock and then left alone, so a slow test run cannot age a listing by
  // itself.
  notes::FolderCache::Clock::time_point start_ = notes::FolderCache::Clock::now();
};

}  // namespace

TEST(FolderContents, FoldersFirstThenNotesByFoldedNameWithTheirProbes) {
  TestVault vault;
  // Folders without files at any depth still probe as "empty". The capital Z also checks the
  // folding: by raw bytes Zeta would come before alpha.
  vault.folder("Zeta/empty/deeper");
  // The only note lies four folders down, so alpha is "has_markdown" only if the probe descends
  // the whole way.
  vault.write("alpha/a/b/c/deep.md");
  vault.write("photos/photo.png");
  // The note inside .git does not count, and neither does .git itself: only-git is reported as
  // "empty", not as "no_markdown" like photos.
  vault.write("only-git/.git/inside.md");
  vault.folder(".assets");
  vault.write("b.md", "# Bee");
  vault.write("A.md");
  // These two names are equal once folded. The expected order puts the upper-case one first, so
  // the result does not depend on the order in which the directory returns them.
  vault.write("Read.md");
  vault.write("read.md");
  vault.write(".md");
  // None of these may show up in the page. Notes.MD shows that the extension is matched by case,
  // and the last two create the folders .git and .fennowick, which stay out although .assets is
  // listed.
  for (const char* skipped : {"Image.png", "notes.txt", "Notes.MD", ".git/config", ".fennowick/settings.json"}) {
    vault.write(skipped);
  }
  // The two links are treated differently: the one to a folder is missing from the expected
  // children, while the one to a note is listed like a note.
  fs::create_directory_symlink(vault / "alpha", vault / "alpha-link");
  fs::create_symlink(vault / "b.md", vault / "link.md");

  auto page = notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 200);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_THAT(children(*page), ElementsAre(R"({"path":".assets","markdown_subtree":"empty"})",
                                           R"({"path":"alpha","markdown_subtree":"has_markdown"})",
                                           R"({"path":"only-git","markdown_subtree":"empty"})",
                                           R"({"path":"photos","markdown_subtree":"no_markdown"})",
                                           R"({"path":"Zeta","markdown_subtree":"empty"})", ".md", "A.md", "b.md",
                                           "link.md", "Read.md", "read.md"));
  // Five folders and six notes: the total covers both kinds.
  EXPECT_EQ(page->total_count, 11u);
  EXPECT_FALSE(page->has_more);
  // Notes are indexed apart from the folders: .md is 0, A.md is 1, b.md is 2 and link.md is 3.
  EXPECT_EQ(page->notes[2].title, "Bee");
  EXPECT_EQ(page->notes[3].title, "Bee");  // the link inside the vault is read through

  // Paths stay relative to the vault even for a nested folder: the child is "alpha/a/b", not "b".
  auto inner = notes::list_folder_contents_sync(vault.app, vault.id, "alpha/a", 0, 10);
  ASSERT_TRUE(inner.ok());
  EXPECT_THAT(children(*inner), ElementsAre(R"({"path":"alpha/a/b","markdown_subtree":"has_markdown"})"));
}

TEST(FolderContents, PagesCountTheWholeFolder) {
  TestVault vault;
  // Starting at 1000 gives every name four digits, n1000 to n1249, so name order equals number
  // order and an offset maps directly to a name.
  for (int i = 0; i < 250; ++i) vault.write("big/n" + std::to_string(1000 + i) + ".md");
  struct Case {
    std::uint64_t offset, limit;
    std::size_t size;
    bool has_more;
  };
  // has_more tells whether entries remain after the page, even when the page is empty: offset 10
  // with limit 0 says true, offset 250 says false. In the last case offset plus limit would wrap
  // around in 64 bits, 5 + UINT64_MAX being 4, yet the page must hold the remaining 245.
  const Case cases[] = {
      {0, 200, 200, true}, {200, 200, 50, false}, {250, 10, 0, false},         {400, 10, 0, false},
      {10, 0, 0, true},    {250, 0, 0, false},    {5, UINT64_MAX, 245, false},
  };
  for (const auto& c : cases) {
    auto page = notes::list_folder_contents_sync(vault.app, vault.id, "big", c.offset, c.limit);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->notes.size(), c.size) << c.offset << " " << c.limit;
    EXPECT_EQ(page->total_count, 250u);
    EXPECT_EQ(page->has_more, c.has_more) << c.offset << " " << c.limit;
  }
  // The second page starts at index 200, which is n1200, right after the last note of the first
  // page, n1199.
  auto second = notes::list_folder_contents_sync(vault.app, vault.id, "big", 200, 200);
  EXPECT_EQ(second->notes.front().path, "big/n1200.md");
}

TEST(FolderContents, RefusalsAndChildrenThatCannotBeReadThroughTheirPath) {
  TestVault vault;
  vault.write("note.md");
  // Lands next to the vault root, in the outside folder under vault.tmp, which the links below
  // point at.
  vault.write("../outside/secret.md", "# Secret title");
  fs::create_symlink(vault.tmp / "outside" / "secret.md", vault / "out.md");
  fs::create_symlink(vault / "gone.md", vault / "dangling.md");
  vault.write("raw/\xFF\xFE.md", "# Latin-1 name");
  fs::create_directory_symlink(vault.tmp / "outside", vault / "out-dir");

  struct Case {
    std::string folder;
    std::string error;
  };
  // A file and a missing path give the same error. The last case has a well-formed path and is
  // refused only because of where the link leads.
  for (const Case& c : {Case{"note.md", "not a directory"}, Case{"missing", "not a directory"},
                        Case{"../x", "note path contains invalid segments"}, Case{"/x", "note path must be relative"},
                        Case{"out-dir", "note path escapes vault"}}) {
    auto page = notes::list_folder_contents_sync(vault.app, vault.id, c.folder, 0, 10);
    ASSERT_FALSE(page.ok()) << c.folder;
    EXPECT_EQ(page.error(), c.error) << c.folder;
  }
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, std::string(64, 'f'), "", 0, 10).error(), "vault not found");

  // A link out of the vault or to nothing is listed from its own entry instead of failing the
  // page; nothing is read from outside. A name that is not UTF-8 could not be opened from the
  // page, so it is not offered.
  auto page = notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10);
  ASSERT_TRUE(page.ok()) << page.error();
  // The three are dangling.md, note.md and out.md. The link out-dir is not among the notes.
  ASSERT_EQ(page->notes.size(), 3u);
  EXPECT_EQ(page->notes[0].path, "dangling.md");
  EXPECT_EQ(page->notes[2].path, "out.md");
  // The title comes from the link's own name. "Secret title" here would mean that the target
  // outside the vault had been read.
  EXPECT_EQ(page->notes[2].title, "out");
  auto raw = notes::list_folder_contents_sync(vault.app, vault.id, "raw", 0, 10);
  ASSERT_TRUE(raw.ok()) << raw.error();
  EXPECT_EQ(raw->notes.size(), 0u);
  // A name left out of the page is left out of the total as well, so a caller paging up to
  // total_count does not wait for an entry that never comes.
  EXPECT_EQ(raw->total_count, 0u);
}

TEST(FolderContents, ProbeStopsAtItsLimit) {
  TestVault vault;
  // 20,000 entries examined (the folder itself first) and none is a note: the next one is not
  // looked at, and the answer counts as having notes.
  vault.folder("many");
  // With the folder itself these files make exactly 20,000 entries. All are images, so the changed
  // answer below can come only from the limit and not from the order of the directory.
  for (int i = 0; i < 19'999; ++i) vault.write("many/f" + std::to_string(i) + ".png");
  EXPECT_EQ(notes::probe_markdown_subtree(vault / "many"), notes::MarkdownSubtree::NoMarkdown);
  vault.write("many/zz-one-more.png");
  EXPECT_EQ(notes::probe_markdown_subtree(vault / "many"), notes::MarkdownSubtree::HasMarkdown);
}

TEST(FolderContentsCache, ListingsLiveThirtySecondsAndTheLeastUsedGoesFirst) {
  TestVault vault;
  ListingClock clock;
  notes::FolderCache cache(clock.now());
  vault.write("a.md");
  auto page = [&](const std::string& folder) {
    return notes::list_folder_contents_at(cache, vault.root, vault.id, folder, 0, 100);
  };
  ASSERT_EQ(page("")->total_count, 1u);
  vault.write("b.md");
  // The lifetime ends at exactly 30 seconds: at 29 the old count of 1 is still served, at 30 the
  // folder is read again and b.md appears.
  clock.elapsed = std::chrono::seconds(29);
  EXPECT_EQ(page("")->total_count, 1u) << "served from the cache";
  clock.elapsed = std::chrono::seconds(30);
  EXPECT_EQ(page("")->total_count, 2u) << "expired, read again";

  // A vanished child makes the kept listing stale: it is read again instead of failing the page.
  fs::remove(vault / "a.md");
  // The clock has not moved since the last read, so age is not what causes this new read. Only
  // b.md is left.
  auto after_removal = page("");
  ASSERT_TRUE(after_removal.ok()) << after_removal.error();
  EXPECT_EQ(after_removal->total_count, 1u);

  for (int i = 0; i < 64; ++i) vault.folder("x/f" + std::to_string(i));
  for (int i = 0; i < 64; ++i) {
    // Each listing gets its own time of use, which makes the least recently used one unambiguous.
    // The 64 steps add 640 ms in all, far too little for anything to expire.
    clock.elapsed += std::chrono::milliseconds(10);
    ASSERT_TRUE(page("x/f" + std::to_string(i)).ok());
  }
  // The 65th listing dropped the one used least recently, the root's.
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_FALSE(cache.lookup(notes::folder_cache_key(vault.id, "")).has_value());
  vault.folder("x/f64");
  clock.elapsed += std::chrono::milliseconds(10);
  // After this hit x/f1 is the oldest entry, so x/f64 pushes out x/f1 and x/f0 stays. The root
  // listing read further down then pushes out x/f2.
  ASSERT_TRUE(page("x/f0").ok());  // a hit renews f0
  clock.elapsed += std::chrono::milliseconds(10);
  ASSERT_TRUE(page("x/f64").ok());
  EXPECT_EQ(cache.size(), 64u);
  vault.write("c.md");
  EXPECT_EQ(page("")->total_count, 3u) << "evicted, read again: b.md, c.md and x";
  EXPECT_TRUE(cache.lookup(notes::folder_cache_key(vault.id, "x/f0")).has_value());
  EXPECT_FALSE(cache.lookup(notes::folder_cache_key(vault.id, "x/f1")).has_value()) << "next least used";

  // The path is matched by whole segments: "x/f60" begins with the text "x/f6" but is not below
  // that folder.
  cache.invalidate_tree(vault.id, "x/f6");
  EXPECT_TRUE(cache.lookup(notes::folder_cache_key(vault.id, "x/f60")).has_value()) << "a sibling, not below";
  EXPECT_FALSE(cache.lookup(notes::folder_cache_key(vault.id, "x/f6")).has_value());
  // An empty path stands for the vault root, so everything kept for this vault goes.
  cache.invalidate_tree(vault.id, "");
  EXPECT_EQ(cache.size(), 0u);
}

// A listing read before a change and stored after the change's invalidation would hide the
// change for the cache's lifetime: it is handed out but not kept.
TEST(FolderContentsCache, AListingReadBeforeAnInvalidationIsNotKept) {
  TestVault vault;
  ListingClock clock;
  notes::FolderCache cache(clock.now());
  // An empty listing is enough, since only its presence in the cache is checked.
  auto listing = std::make_shared<const std::vector<notes::FolderEntry>>();
  std::string key = notes::folder_cache_key(vault.id, "big");
  struct Case {
    const char* what;
    std::function<void()> invalidate;
  };
  const Case cases[] = {
      {"the folder itself", [&] { cache.invalidate(key); }},
      {"another folder", [&] { cache.invalidate(notes::folder_cache_key(vault.id, "other")); }},
      {"a tree above it", [&] { cache.invalidate_tree(vault.id, ""); }},
  };
  for (const auto& test : cases) {
    // Taken before the invalidation, as a reader does that starts before the change and stores
    // after it. The second case shows that the generation belongs to the whole cache: a change to
    // an unrelated folder also refuses the store, at the cost of one more read.
    std::uint64_t read_at = cache.generation();
    test.invalidate();
    cache.store(key, listing, read_at);
    EXPECT_FALSE(cache.lookup(key).has_value()) << test.what;
  }
  // The counterpart to the cases above: same key and same listing, but a current generation, so
  // the refusals there are due to the generation alone.
  std::uint64_t read_at = cache.generation();
  cache.store(key, listing, read_at);
  EXPECT_TRUE(cache.lookup(key).has_value()) << "no change since the read";
}

TEST(FolderContentsCache, CommandsDropTheListingsTheyChange) {
  TestVault vault;
  vault.write("a.md");
  ASSERT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->total_count, 1u);
  // Written straight to disk without telling the cache, so the next listing still counts 1.
  vault.write("outside-change.md");
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->total_count, 1u);
  // Takes the path of a child and drops the listing of its parent, here the root. The next read
  // finds both notes.
  notes::invalidate_folder_parent_cache(vault.id, "a.md");
  EXPECT_EQ(notes::list_folder_contents_sync(vault.app, vault.id, "", 0, 10)->total_count, 2u);
}

TEST(FolderStatistics, CountNotesAndFoldersBelowWithoutHiddenOnesOrLinks) {
  TestVault vault;
  vault.write("docs/a.md");
  vault.write("docs/b.txt");
  vault.write("docs/sub/c.md");
  vault.folder("docs/sub/deeper");
  vault.write("docs/.git/objects/x.md");
  vault.write(".fennowick/n.md");
  vault.write("top.md");
  fs::create_directory_symlink(vault / "docs", vault / "docs-link");
  fs::create_symlink(vault / "top.md", vault / "top-link.md");

  // The notes are a.md and sub/c.md, the folders sub and sub/deeper; docs itself is not counted.
  // For the whole vault top.md and docs are added, giving 3 and 3. Following docs-link or
  // top-link.md would count the same notes twice.
  EXPECT_EQ(stats_text(notes::get_folder_stats_sync(vault.app, vault.id, "docs")), "2 notes 2 folders");
  EXPECT_EQ(stats_text(notes::get_folder_stats_sync(vault.app, vault.id, "")), "3 notes 3 folders");
  EXPECT_EQ(stats_text(notes::get_folder_stats_sync(vault.app, vault.id, "top.md")), "error not a directory");
  EXPECT_EQ(stats_text(notes::get_folder_stats_sync(vault.app, vault.id, "missing")), "error not a directory");
  EXPECT_EQ(stats_text(notes::get_folder_stats_sync(vault.app, vault.id, "../x")),
            "error note path contains invalid segments");
}
