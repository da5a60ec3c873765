/*
 * Builds synthetic note paths and search queries from fixed word lists and a seeded generator.
 * `corpus_paths` first makes a pool of folders, then draws files into them, while
 * `corpus_fuzzy_query` picks letters from one finished path using the caller's generator. Each
 * draw advances shared state, so adding, removing or reordering a draw, or editing a word list,
 * changes what comes after it.
 */
#pragma once
// Vault-like note paths for the search tests and benchmarks, the same on every run: folders of
// areas and topics, dated journals, names joined with "-", "_", blanks or camelCase, the odd
// digit. And queries drawn from those paths the way people type them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fennowick_lib::test_support {

// A SplitMix64 generator: the state moves by a constant and a mixed copy is returned. The unsigned
// arithmetic wraps by definition, so a seed gives the same sequence with any standard library.
class CorpusRandom {
 public:
  explicit CorpusRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to `bound` - 1; `bound` must not be zero.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// Words must start with a lower-case ASCII letter, because the camelCase style in `corpus_name`
// converts the first letter by arithmetic.
inline constexpr std::string_view kCorpusWords[] = {
    "project",    "meeting", "notes",     "plan",     "review",  "draft",     "ideas",   "budget",    "design",
    "research",   "journal", "reading",   "summary",  "report",  "client",    "roadmap", "release",   "backlog",
    "todo",       "archive", "weekly",    "monthly",  "retro",   "standup",   "launch",  "invoice",   "contract",
    "travel",     "recipe",  "garden",    "health",   "fitness", "finance",   "taxes",   "house",     "music",
    "books",      "movies",  "podcast",   "course",   "lecture", "exam",      "thesis",  "paper",     "survey",
    "model",      "data",    "pipeline",  "server",   "deploy",  "config",    "debug",   "error",     "log",
    "catalog",    "index",   "changelog", "readme",   "setup",   "install",   "guide",   "howto",     "faq",
    "onboarding", "hiring",  "interview", "feedback", "goals",   "okr",       "metrics", "dashboard", "alpha",
    "beta",       "gamma",   "kernel",    "network",  "storage", "search",    "editor",  "parser",    "compiler",
    "schema",     "query",   "cache",     "queue",    "worker",  "scheduler", "vault",   "sketch",    "outline",
};

inline constexpr std::string_view kCorpusAreas[] = {
    "Projects",    "Areas", "Resources", "Archive",     "journal", "work",     "personal",
    "research",    "Inbox", "reference", "Client Work", "team",    "learning", "writing",
    "engineering", "ops",   "home",      "travel",      "finance", "health",
};

inline std::string corpus_name(CorpusRandom& random) {
  std::size_t words = 1 + random.below(4);
  // One style holds for the whole name. Styles 0 and 4 both join with "-", so hyphens come up
  // twice as often as each other style.
  std::size_t style = random.below(5);
  std::string name;
  for (std::size_t i = 0; i < words; ++i) {
    std::string word(random.pick(kCorpusWords));
    if (i > 0) {
      if (style == 0) name += "-";
      if (style == 1) name += "_";
      if (style == 2) name += " ";
      // The first word stays lower-case: "meeting" and "notes" become "meetingNotes".
      if (style == 3) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (style == 4) name += "-";
    }
    name += word;
  }
  if (random.below(4) == 0) name += "-" + std::to_string(random.below(100));
  return name;
}

// `count` distinct vault-relative paths ending in ".md", in the order made.
inline std::vector<std::string> corpus_paths(std::size_t count, std::uint64_t seed = 42) {
  CorpusRandom random(seed);
  std::vector<std::string> paths;
  paths.reserve(count);
  std::vector<std::string> folders;
  for (const auto& area : kCorpusAreas) {
    // 20 areas with 40 topics each give 800 folders, and about a third of them add a nested one.
    for (int topic = 0; topic < 40; ++topic) {
      std::string folder = std::string(area) + "/" + corpus_name(random);
      folders.push_back(folder);
      if (random.below(3) == 0) folders.push_back(folder + "/" + corpus_name(random));
    }
  }
  // Each pass adds one path ending in its own `i`, which keeps paths distinct even when folder and
  // name repeat.
  for (std::size_t i = 0; paths.size() < count; ++i) {
    if (random.below(10) == 0) {
      auto year = 2015 + random.below(10);
      // Months run from 10 to 12 and days from 10 to 28, so each date is valid and needs no zero
      // padding.
      paths.push_back("journal/" + std::to_string(year) + "/" + std::to_string(year) + "-" +
                      std::to_string(10 + random.below(3)) + "-" + std::to_string(10 + random.below(19)) + "-" +
                      std::to_string(i) + ".md");
      continue;
    }
    const auto& folder = folders[random.below(folders.size())];
    paths.push_back(folder + "/" + corpus_name(random) + "-" + std::to_string(i) + ".md");
  }
  return paths;
}

// A plain fuzzy query: `letters` letters of one path, in order, mostly from the file name.
inline std::string corpus_fuzzy_query(CorpusRandom& random, const std::vector<std::string>& paths,
                                      std::size_t letters) {
  // Draws again until a path has enough letters, so `paths` must be non-empty and hold at least
  // one that does.
  while (true) {
    const auto& path = paths[random.below(paths.size())];
    std::string letters_of;
    auto slash = path.rfind('/');
    // One time in three the folders count too. Without a slash, `npos` + 1 wraps to 0, the start
    // of the path.
    std::size_t from = random.below(3) == 0 ? 0 : slash + 1;
    for (std::size_t i = from; i < path.size(); ++i) {
      char c = path[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // Digits and separators are dropped, but the extension's letters stay: "Plan-7.md" gives
      // "planmd".
      if (c >= 'a' && c <= 'z') letters_of.push_back(c);
    }
    if (letters_of.size() < letters) continue;
    std::string query;
    std::size_t at = 0;
    for (std::size_t k = 0; k < letters; ++k) {
      // How many letters can be skipped while leaving enough for the rest of the query. With 10
      // letters and a query of 4, `room` starts at 6 and the skip is 0 to 3; after a skip of 3,
      // `room` is 3. Skipping at most half keeps it from going below zero.
      std::size_t room = letters_of.size() - at - (letters - k);
      at += random.below(room / 2 + 1);
      query.push_back(letters_of[at++]);
    }
    return query;
  }
}

}  // namespace fennowick_lib::test_support
