/*
 * Tests the query language and the matcher under it. The helpers turn a query into something short
 * to compare: describe() prints the parsed groups, score() gives the rating of one path, and
 * positions() gives the matched characters. Parsing comes first, then which paths match, then how
 * scores compare, and last the positions and the text decoding they rest on. Most score tests
 * compare two ratings rather than fixed numbers, so the weights can be tuned without touching
 * them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "features/file_search/fuzzy/matcher.hpp"
#include "features/file_search/fuzzy/text.hpp"
#include "features/file_search/pattern.hpp"

namespace fennowick_lib::features::file_search {
namespace {

using fuzzy::AtomKind;
using pattern::FzfPattern;

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a kind is added. The "?" is reached only by a value that is none of them.
std::string kind_name(AtomKind kind) {
  switch (kind) {
    case AtomKind::Fuzzy:
      return "fuzzy";
    case AtomKind::Substring:
      return "substring";
    case AtomKind::Prefix:
      return "prefix";
    case AtomKind::Suffix:
      return "suffix";
    case AtomKind::Exact:
      return "exact";
  }
  return "?";
}

std::string needle_text(const fuzzy::Needle& needle) {
  std::string text;
  // Characters outside ASCII all print as '?', so the expected texts in the parse table can only
  // tell ASCII needles apart.
  for (char32_t c : needle.chars()) text.push_back(c < 128 ? static_cast<char>(c) : '?');
  return text;
}

// "[!substring archive+suffix | fuzzy b] [word log]"
std::string describe(const FzfPattern& parsed) {
  std::string out;
  for (const auto& group : parsed.groups) {
    if (!out.empty()) out += " ";
    out += "[";
    for (std::size_t i = 0; i < group.size(); ++i) {
      const auto& term = group[i];
      if (i > 0) out += " | ";
      if (term.atom.negative) out += "!";
      // A word-bound term prints "word" in place of its kind, so the table does not show which
      // kind such a term carries.
      out += term.word_bound ? "word" : kind_name(term.atom.kind);
      out += " " + needle_text(term.atom.needle);
      if (term.suffix_fallback) out += "+suffix";
    }
    out += "]";
  }
  return out;
}

// An empty result means no match, while 0 is a match that earned nothing; tests must keep the two
// apart. The matcher is new on each call, so no state passes from one query to the next.
std::optional<std::uint32_t> score(std::string_view query, std::string_view path) {
  fuzzy::Matcher matcher;
  fuzzy::OwnedText text(path);
  return FzfPattern::parse(query).score(text.view(), matcher);
}

std::vector<std::uint32_t> positions(std::string_view query, std::string_view path) {
  fuzzy::Matcher matcher;
  fuzzy::OwnedText text(path);
  // The list starts with a stray 99 so that a failed match has to clear it; merely leaving the
  // list alone would be noticed. On success the exact comparison in the tests shows that the 99 is
  // gone too.
  std::vector<std::uint32_t> found{99};
  auto total = FzfPattern::parse(query).indices(text.view(), matcher, found);
  if (!total) EXPECT_TRUE(found.empty()) << query << " on " << path;
  return found;
}

TEST(FzfPatternParse, BuildsGroupsAndTermsFromTheSyntax) {
  struct Case {
    const char* query;
    const char* parsed;
  };
  // Spaces separate groups and a lone | joins terms into one. A | with no term to join is read as
  // text: in "a | | b" the first joins, the second is itself a term, and b opens a new group. A
  // quote turns a plain term into a substring, but after "!", where substring is already the
  // default, it turns the term back to fuzzy.
  const Case cases[] = {
      {"foo bar", "[fuzzy foo] [fuzzy bar]"},
      {"  foo   bar ", "[fuzzy foo] [fuzzy bar]"},
      {"foo | bar baz", "[fuzzy foo | fuzzy bar] [fuzzy baz]"},
      {"| foo", "[fuzzy |] [fuzzy foo]"},
      {"foo |", "[fuzzy foo]"},
      {"a | | b", "[fuzzy a | fuzzy |] [fuzzy b]"},
      {"a | b | c", "[fuzzy a | fuzzy b | fuzzy c]"},
      {"^notes", "[prefix notes]"},
      {"md$", "[suffix md]"},
      {"^readme.md$", "[exact readme.md]"},
      {"$", "[fuzzy $]"},
      {"!$", "[!substring $+suffix]"},
      {"!archive", "[!substring archive+suffix]"},
      {"!'arc", "[!fuzzy arc]"},
      {"!^arc", "[!prefix arc]"},
      {"!arc$", "[!suffix arc]"},
      {"'log", "[substring log+suffix]"},
      {"'log'", "[word log]"},
      {"!'log'", "[!word log]"},
      {"\u2018log\u2019", "[word log]"},
      {"\u2019log'", "[word log]"},
      {"''", "[substring '+suffix]"},
      {"'log'$", "[word log]"},
      {"'log$", "[substring log+suffix]"},
      {"^'log", "[prefix 'log]"},
      {"foo\\ bar", "[fuzzy foo bar]"},
      {"foo\\", "[fuzzy foo\\]"},
      {"!foo | bar", "[!substring foo+suffix | fuzzy bar]"},
      // Tokens that reduce to nothing contribute no term.
      {"'", ""},
      {"\u2018", ""},
      {"!", ""},
      {"^", ""},
      {"^$", ""},
      {"!'", ""},
      {"a ! b", "[fuzzy a] [fuzzy b]"},
  };
  for (const auto& c : cases) {
    auto parsed = FzfPattern::parse(c.query);
    EXPECT_EQ(describe(parsed), c.parsed) << c.query;
    // Queries such as "!" parse to no groups and still are not blank. The caller treats the two
    // differently: a blank query returns nothing, one without terms lists everything.
    EXPECT_FALSE(parsed.is_blank) << c.query;
  }
}

TEST(FzfPatternParse, BlankOnlyForWhiteSpace) {
  // White space outside ASCII counts as well: the ideographic space, the no-break space and the em
  // space.
  for (const char* query : {"", " ", "   ", "\t", " \t\n ", "\u3000", "\u00a0 \u2003"}) {
    auto parsed = FzfPattern::parse(query);
    EXPECT_TRUE(parsed.is_blank) << query;
  }
  // A tab typed into the query is part of a term.
  EXPECT_EQ(describe(FzfPattern::parse("a\tb")), "[fuzzy a b]");
}

TEST(FzfPatternMatch, FollowsEachKindOfTerm) {
  struct Case {
    const char* query;
    const char* path;
    bool matches;
  };
  // The table asks only whether a path matches. Near misses stand beside most hits: "!'arc"
  // refuses a/r/c.md, whose letters come in that order, but lets car.md pass, where no c follows
  // the r. An underscore bounds a word, so 'log' is found in x_log_y.md. A capital in the query
  // makes case count, and an accent in it makes accents count.
  const Case cases[] = {
      {"foo bar", "foo/bar.md", true},
      {"foo bar", "foo.md", false},
      {"foo | bar baz", "bar/baz.md", true},
      {"foo | bar baz", "foo/baz.md", true},
      {"foo | bar baz", "foo.md", false},
      {"| foo", "a|b/foo.md", true},
      {"| foo", "foo.md", false},
      {"^notes", "notes/a.md", true},
      {"^notes", "a/notes.md", false},
      {"md$", "a.md", true},
      {"md$", "a.mdx", false},
      {"^readme.md$", "readme.md", true},
      {"^readme.md$", "a/readme.md", false},
      {"^readme.md$", "readme.md.bak", false},
      {"$", "a$b.md", true},
      {"$", "ab.md", false},
      {"!archive", "notes/archive.md", false},
      {"!archive", "notes/archive", false},
      {"!archive", "notes/plan.md", true},
      {"!'arc", "a/r/c.md", false},
      {"!'arc", "car.md", true},
      {"'log", "catalog.md", true},
      {"'log'", "change-log.md", true},
      {"'log'", "a/log.md", true},
      {"'log'", "x_log_y.md", true},
      {"'log'", "catalog.md", false},
      {"'log'", "logs.md", false},
      {"\u2018log\u2019", "change-log.md", true},
      {"\u2018log\u2019", "logs.md", false},
      {"!'log'", "logs.md", true},
      {"!'log'", "a/log.md", false},
      {"''", "it's.md", true},
      {"''", "its.md", false},
      {"foo\\ bar", "foo bar.md", true},
      {"foo\\ bar", "foo-bar.md", false},
      // Letters and digits of every script bound a word; symbols and marks of punctuation do not.
      {"'log'", "\u00e9log.md", false},
      {"'log'", "\uff12log.md", false},
      {"'log'", "\u20aclog.md", true},
      {"'log'", "\u2014log\u2014.md", true},
      // Smart case.
      {"Read", "readme.md", false},
      {"Read", "Readme.md", true},
      {"read", "README.md", true},
      {"'Log'", "a/log.md", false},
      {"'Log'", "a/Log.md", true},
      {"\u00c4rger", "\u00e4rger.md", false},
      {"\u00c4rger", "\u00c4rger.md", true},
      // Smart normalisation: accents ignored unless the needle has some.
      {"cafe", "caf\u00e9.md", true},
      {"cafe", "cafe\u0301.md", true},
      {"cafe", "CAF\u00c9.md", true},
      {"caf\u00e9", "cafe.md", false},
      {"caf\u00e9", "caf\u00e9.md", true},
      {"caf\u00e9", "cafe\u0301.md", true},
      {"'cafe'", "le caf\u00e9.md", true},
      {"lodz", "\u0141\u00f3d\u017a.md", true},
      {"^cafe", "caf\u00e9/x.md", true},
      {"md$", "\u00e9.md", true},
      {"\U0001F600", "\U0001F600/x.md", true},
      {"\U0001F600", "x.md", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(score(c.query, c.path).has_value(), c.matches) << c.query << " on " << c.path;
  }
}

TEST(FzfPatternMatch, NegationAloneScoresZeroAndAPositiveTermDecides) {
  // No foo in x.md, so the negated term passes and the group is worth 0, not an empty result.
  EXPECT_EQ(score("!foo | bar", "x.md"), 0u);
  EXPECT_EQ(score("!foo | bar", "foo.md"), std::nullopt);
  auto bar = score("bar", "foo/bar.md");
  ASSERT_TRUE(bar.has_value());
  EXPECT_GT(*bar, 0u);
  // The path contains foo, so the negation fails, but bar passes and the group gets exactly what
  // bar earns alone.
  EXPECT_EQ(score("!foo | bar", "foo/bar.md"), bar);
  // The first passing positive term decides, not the best one.
  auto first = score("x | bar", "x/bar.md");
  EXPECT_EQ(first, score("x", "x/bar.md"));
  // Keeps the line above meaningful: if x and bar scored the same here, it could not tell the
  // first term from the best one.
  EXPECT_NE(first, bar);
  // A pattern of no terms matches everything with 0.
  EXPECT_EQ(score("!", "anything.md"), 0u);
  EXPECT_EQ(score("   ", "anything.md"), 0u) << "the caller refuses blank patterns, not the scorer";
  // Groups add up.
  auto a = score("a", "a/b.md");
  auto b = score("b", "a/b.md");
  ASSERT_TRUE(a && b);
  // Each group is rated on its own against the whole path, so the order of the words in a query
  // does not change the sum.
  EXPECT_EQ(score("a b", "a/b.md"), *a + *b);
}

TEST(FzfPatternMatch, RewardsWordStartsAndRuns) {
  // In these pairs both sides must match, since dereferencing an empty optional is undefined. Only
  // the order of the scores is fixed.
  EXPECT_GT(*score("plan", "plan.md"), *score("plan", "explanation.md"));
  // Every letter of p-l-a-n starts a word of its own, and the unbroken run must still win.
  EXPECT_GT(*score("plan", "notes/plan.md"), *score("plan", "notes/p-l-a-n.md"));
  EXPECT_GT(*score("nb", "notes/book.md"), *score("nb", "anobject.md"));
  EXPECT_GT(*score("ab", "fooAbar.md"), *score("ab", "fooabar.md")) << "a case change starts a word";
  // The contiguous kinds use the same bonuses: a substring at a word start beats one inside.
  EXPECT_GT(*score("'log", "a/log.md"), *score("'log", "catalog.md"));
  // Both terms cover the same character, so the kind of a term must add nothing to the score by
  // itself.
  EXPECT_EQ(*score("^a", "a.md"), *score("'a", "a.md"));
  EXPECT_EQ(*score("'ab", "x/ab"), *score("ab$", "x/ab"));
}

TEST(FzfPatternIndices, PositionsAreSortedAndWithoutRepeats) {
  EXPECT_EQ(positions("plan", "notes/plan.md"), (std::vector<std::uint32_t>{6, 7, 8, 9}));
  EXPECT_EQ(positions("abc", "a/b/c.md"), (std::vector<std::uint32_t>{0, 2, 4}));
  // The first group finds 2 and 3 and the second finds 0, so positions have to be sorted after the
  // groups are put together.
  EXPECT_EQ(positions("md a", "a.md"), (std::vector<std::uint32_t>{0, 2, 3}));
  // The m at 2 is matched by both groups and must be listed once.
  EXPECT_EQ(positions("md m", "a.md"), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(positions("^notes", "notes/a.md"), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(positions("md$", "a.md"), (std::vector<std::uint32_t>{2, 3}));
  // The word-bounded occurrence, not the substring inside a longer word.
  EXPECT_EQ(positions("'log'", "catalog/log.md"), (std::vector<std::uint32_t>{8, 9, 10}));
  // Negations add nothing; a failing group clears everything.
  EXPECT_EQ(positions("plan !x", "plan.md"), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(positions("!plan | md", "plan.md"), (std::vector<std::uint32_t>{5, 6}));
  // "plan" has already matched when "zzz" fails, so its positions must be taken back.
  EXPECT_TRUE(positions("plan zzz", "plan.md").empty());
  // Characters of a non-ASCII text are grapheme clusters.
  EXPECT_EQ(positions("cafe", "cafe\u0301/x.md"), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  // Positions here count characters: the emoji is 0, the slash 1 and x 2. In UTF-16 units x would
  // be at 3; that conversion belongs to the hits, not to the pattern.
  EXPECT_EQ(positions("x", "\U0001F600/x.md"), (std::vector<std::uint32_t>{2}));
}

TEST(FzfPatternIndices, AFuzzyMatchPrefersWordStarts) {
  // "fb" finds the f and b that start words rather than the first ones.
  EXPECT_EQ(positions("fb", "xfxb/foo-bar.md"), (std::vector<std::uint32_t>{5, 9}));
  // A run of consecutive characters wins over scattered ones.
  EXPECT_EQ(positions("ote", "xoxtxe/notes.md"), (std::vector<std::uint32_t>{8, 9, 10}));
}

TEST(FuzzyMatcher, LongNeedlesAgainstLongTextsStillMatch) {
  // The text has 4,001 characters and the needle 800, about 3.2 million pairs to consider. The
  // test does not fix which characters are chosen, only that each one in the needle gets a
  // position.
  std::string text(3000, 'a');
  text += "/";
  text += std::string(1000, 'b');
  std::string needle = std::string(400, 'a') + std::string(400, 'b');
  fuzzy::Matcher matcher;
  fuzzy::OwnedText owned(text);
  std::vector<std::uint32_t> found;
  auto atom = fuzzy::Atom::make(needle, AtomKind::Fuzzy, false);
  auto rated = matcher.score(atom, owned.view(), &found);
  ASSERT_TRUE(rated.has_value());
  EXPECT_EQ(found.size(), 800u);
  // Scores saturate instead of wrapping.
  std::string word(5000, 'x');
  auto exact = fuzzy::Atom::make(word, AtomKind::Exact, false);
  // 65535 is the largest 16-bit unsigned value; a sum that wrapped would come out smaller. The
  // temporary text lives until the end of the full expression, so the view stays valid during the
  // call.
  EXPECT_EQ(matcher.score(exact, fuzzy::OwnedText(word).view(), nullptr), 65535);
}

TEST(FuzzyText, ClustersAndTheirUtf16Offsets) {
  auto wide = fuzzy::decode_wide("e\u0301\U0001F600/\U0001F44D\U0001F3FD!");
  // One entry per cluster: e and its accent are composed to 0xE9, and the thumb with a skin tone
  // keeps only its first code point.
  EXPECT_EQ(wide.chars, (std::vector<char32_t>{0xE9, 0x1F600, '/', 0x1F44D, '!'}));
  // The clusters take 2, 2, 1, 4 and 1 units. There is one entry more than there are characters,
  // the total of 10, so the end of the last cluster can be read like any other.
  EXPECT_EQ(wide.utf16_starts, (std::vector<std::uint32_t>{0, 2, 4, 5, 9, 10}));
  EXPECT_EQ(fuzzy::utf16_length("\u00e9/\U0001F600"), 4u);
}

}  // namespace
}  // namespace fennowick_lib::features::file_search
