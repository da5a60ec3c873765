// Wiki-link resolution: joining relative paths, the candidates a target gives, and which one wins
// against a real vault folder.

#include "features/notes/wiki_link.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace wiki_link = fennowick_lib::features::notes::wiki_link;
namespace fs = std::filesystem;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using Candidates = std::vector<std::string>;

TEST(WikiLinkPaths, JoinsRelativePathsOntoAFolder) {
  const struct {
    const char* base;
    const char* relative;
    std::optional<std::string> joined;
  } cases[] = {
      {"a/b", "c.md", "a/b/c.md"},   {"a/b", "./c.md", "a/b/c.md"},     {"a/b", "../c.md", "a/c.md"},
      {"a/b", "../../c.md", "c.md"}, {"a", "../../c.md", std::nullopt}, {"", "x//./y.md", "x/y.md"},
      {"", "..", std::nullopt},      {"a", "..", std::nullopt},         {"", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wiki_link::resolve_relative_path(c.base, c.relative), c.joined) << c.relative;
}

TEST(WikiLinkPaths, BuildsTheCandidatesOfATarget) {
  EXPECT_EQ(wiki_link::link_candidates("notes/daily/today.md", "Idea"), (Candidates{"notes/daily/Idea.md", "Idea.md"}));
  EXPECT_EQ(wiki_link::link_candidates("a/b.md", "/projects/Plan"), (Candidates{"projects/Plan.md"}));
  EXPECT_EQ(wiki_link::link_candidates("a/b.md", "./Plan"), (Candidates{"a/Plan.md"}));
  // The suffix test ignores letter case, so nothing is added.
  EXPECT_EQ(wiki_link::link_candidates("a/b.md", "../Plan.MD"), (Candidates{"Plan.MD"}));
  EXPECT_EQ(wiki_link::link_candidates("a/b.md", "../../x"), Candidates{});
  EXPECT_EQ(wiki_link::link_candidates("a/b.md", "///"), Candidates{});
  EXPECT_EQ(wiki_link::link_candidates("today.md", "Idea"), (Candidates{"Idea.md"}));
}

TEST(WikiLinkPaths, PrefersAnExistingNoteThenTheLastCandidate) {
  TempFolder vault;
  fs::create_directories(vault / "notes" / "daily");
  write_text(vault / "Idea.md", "# Idea");
  const Candidates both{"notes/daily/Idea.md", "Idea.md"};
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), both), "Idea.md");
  write_text(vault / "notes" / "daily" / "Idea.md", "# Near");
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), both), "notes/daily/Idea.md");
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), Candidates{"a/New.md", "New.md"}), "New.md");
  // A folder is not a note.
  fs::create_directories(vault / "Dir.md");
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), Candidates{"Dir.md", "Other.md"}), "Other.md");
  // Without the vault's folder the candidates cannot be checked for files.
  EXPECT_EQ(wiki_link::choose_candidate(std::nullopt, both), "Idea.md");
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), Candidates{}), std::nullopt);
}

TEST(WikiLinkPaths, NeverAnswersACandidateThatLeavesTheVault) {
  TempFolder outside;
  write_text(outside / "Secret.md", "secret");
  TempFolder vault;
  fs::create_directories(vault / "notes");
  fs::create_directory_symlink(outside.path(), vault / "notes" / "out");
  fs::create_directory_symlink(outside.path(), vault / "out");
  // Both candidates exist only through a link that leaves the vault.
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), Candidates{"notes/out/Secret.md", "out/Secret.md"}),
            std::nullopt);
  // An inside candidate still wins as the fallback.
  EXPECT_EQ(wiki_link::choose_candidate(vault.path(), Candidates{"notes/Secret.md", "out/Secret.md"}),
            "notes/Secret.md");
}
