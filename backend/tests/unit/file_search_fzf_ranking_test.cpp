// Our ranking next to fzf's (`fzf --filter --scheme=path`) on the same generated paths: for
// plain fuzzy queries the best hit should be the same. Both break ties by the shorter path and
// then by the place in the list, which is given to both sorted by bytes.
//
// Where they differ, and why: fzf's alignment lets every new occurrence of the query's first
// letter replace the one before it, so after "retro" it only considers the second "r"; ours
// keeps the better of the two, carried over the gap, and so finds alignments fzf does not (for
// "rt", the r of "retro" with the t of the next folder). Over 400 queries on 20,000 of these
// paths about one best hit in seventeen differs for that reason; with fzf's rule for the first
// letter put in ours, none did.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "features/file_search/index.hpp"
#include "features/file_search/pattern.hpp"
#include "support/path_corpus.hpp"
#include "support/temp_folder.hpp"

namespace fennowick_lib::features::file_search {
namespace {

using fennowick_lib::test_support::CorpusRandom;
using fennowick_lib::test_support::TempFolder;

bool has_fzf() { return std::system("command -v fzf >/dev/null 2>&1") == 0; }

std::string fzf_best(const std::filesystem::path& list, const std::string& query) {
  std::string command = "fzf --filter='" + query + "' --scheme=path < '" + list.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, child)) out.append(buffer, read);
  ::pclose(child);
  return out.substr(0, out.find('\n'));
}

TEST(FzfRanking, TheBestHitAgreesWithFzfForPlainFuzzyQueries) {
  if (!has_fzf()) GTEST_SKIP() << "fzf is not installed (scripts/install-deps.sh installs it)";
  auto paths = fennowick_lib::test_support::corpus_paths(4000, 7);
  std::sort(paths.begin(), paths.end());
  TempFolder tmp;
  std::ofstream out(tmp / "paths.txt", std::ios::binary);
  for (const auto& path : paths) out << path << "\n";
  out.close();

  auto index = index::VaultFileIndex::from_relative_paths(paths);
  fuzzy::Matcher matcher;
  CorpusRandom random(11);
  int compared = 0;
  std::vector<std::string> differences;
  for (std::size_t letters = 3; letters <= 10; ++letters) {
    for (int round = 0; round < 6; ++round) {
      auto query = fennowick_lib::test_support::corpus_fuzzy_query(random, paths, letters);
      auto ours = index.search(pattern::FzfPattern::parse(query), matcher, 1);
      ASSERT_FALSE(ours.empty()) << query;
      auto theirs = fzf_best(tmp / "paths.txt", query);
      ++compared;
      if (ours[0].path != theirs) differences.push_back(query + ": ours " + ours[0].path + ", fzf " + theirs);
    }
  }
  for (const auto& difference : differences) std::printf("differs: %s\n", difference.c_str());
  EXPECT_LE(differences.size(), static_cast<std::size_t>(compared / 10)) << "of " << compared << " queries";
}

}  // namespace
}  // namespace fennowick_lib::features::file_search
