/*
 * Turns a query into groups of terms and scores a text against them. Parsing cuts the query at
 * blanks, reads the markers of each token and gathers terms joined by a bar into one group.
 * Scoring asks each group in turn through `score_set`, which sends word-bounded terms to a scan of
 * their own and the others to the matcher. `score` and `indices` share that path and differ only
 * in whether positions are collected, so both reach the same verdict and total.
 */
#include "features/file_search/pattern.hpp"

#include <algorithm>
#include <string>

#include "features/file_search/fuzzy/unicode.hpp"

namespace fennowick_lib::features::file_search::pattern {

namespace {

using fuzzy::AtomKind;

constexpr std::string_view kApostrophe = "'";
constexpr std::string_view kLeftQuote = "\u2018";
constexpr std::string_view kRightQuote = "\u2019";

// The byte length of the quote the text starts with, 0 when none.
std::size_t leading_quote(std::string_view text) {
  // The size is in bytes, since the callers cut the text by it: 1 for the apostrophe, 3 for each
  // curly quote in UTF-8.
  for (auto quote : {kApostrophe, kLeftQuote, kRightQuote}) {
    if (text.starts_with(quote)) return quote.size();
  }
  return 0;
}

std::size_t trailing_quote(std::string_view text) {
  for (auto quote : {kApostrophe, kLeftQuote, kRightQuote}) {
    if (text.ends_with(quote)) return quote.size();
  }
  return 0;
}

bool is_blank_query(std::string_view query) {
  for (char32_t c : fuzzy::code_points(query)) {
    if (!fuzzy::is_white_space(c)) return false;
  }
  return true;
}

// Only the tab that an escaped blank became: the tokens are split at blanks first.
std::vector<std::string> split_tokens(std::string_view query) {
  std::string escaped;
  escaped.reserve(query.size());
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (query[i] == '\\' && i + 1 < query.size() && query[i + 1] == ' ') {
      escaped.push_back('\t');
      ++i;
    } else {
      escaped.push_back(query[i]);
    }
  }
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at <= escaped.size()) {
    std::size_t end = escaped.find(' ', at);
    if (end == std::string::npos) end = escaped.size();
    if (end > at) {
      std::string token = escaped.substr(at, end - at);
      std::replace(token.begin(), token.end(), '\t', ' ');
      tokens.push_back(std::move(token));
    }
    at = end + 1;
  }
  return tokens;
}

std::optional<Term> parse_term(std::string_view token) {
  bool negative = token.starts_with('!');
  // A negated term starts as a substring, so `!foo` rejects texts that contain "foo" in one piece
  // and not those that merely have its letters in order.
  AtomKind kind = negative ? AtomKind::Substring : AtomKind::Fuzzy;
  std::string_view text = negative ? token.substr(1) : token;
  if (text.empty()) return std::nullopt;

  // A lone `$` is searched for as a character. The suffix mark is taken off before the quotes and
  // the caret are looked at, which lets `^foo$` reach the caret branch as a suffix and become
  // Exact.
  if (text != "$" && text.ends_with('$')) {
    kind = AtomKind::Suffix;
    text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
  }

  bool word_bounded = false;
  if (std::size_t open = leading_quote(text); open > 0) {
    std::size_t close = trailing_quote(text);
    // Quotes on both sides with something between them: a whole word.
    if (close > 0 && text.size() > open + close) {
      word_bounded = true;
      text = text.substr(open, text.size() - open - close);
      kind = AtomKind::Substring;
    } else {
      text.remove_prefix(open);
      // The quote flips the default: `'foo` is a substring, while `!'foo` is a negated fuzzy term.
      // A suffix kind set above is overwritten here.
      kind = negative ? AtomKind::Fuzzy : AtomKind::Substring;
      if (text.empty()) return std::nullopt;
    }
  } else if (text.starts_with('^')) {
    text.remove_prefix(1);
    kind = kind == AtomKind::Suffix ? AtomKind::Exact : AtomKind::Prefix;
    if (text.empty()) return std::nullopt;
  }

  Term term{Atom::make(text, kind, negative), std::nullopt, std::nullopt};
  if (word_bounded) {
    // Takes over the switches that `Atom::make` settled for this needle, so the word scan compares
    // case and accents as the atom does.
    term.word_bound = WordBound{term.atom.switches.ignore_case, term.atom.switches.normalize};
  } else if (kind == AtomKind::Substring) {
    term.suffix_fallback = Atom::make(text, AtomKind::Suffix, negative);
  }
  return term;
}

// The text's character as the word scan compares it.
char32_t compared(char32_t c, WordBound bound) {
  // With both switches on, É becomes E and then e; with only `ignore_case` it becomes é. The
  // needle does not pass through here and is compared as stored.
  if (bound.normalize) c = fuzzy::base_letter(c);
  if (bound.ignore_case) c = fuzzy::fold_case(c);
  return c;
}

// A word-bounded term: the leftmost whole-word occurrence decides; its score is the best
// substring rating of the needle anywhere in the text.
std::optional<std::uint16_t> score_word_bounded(const Term& term, TextView text, Matcher& matcher,
                                                std::vector<std::uint32_t>* positions) {
  const auto& needle = term.atom.needle;
  auto found = find_word_bounded(needle, *term.word_bound, text);
  if (!found) {
    if (term.atom.negative) return std::uint16_t{0};
    return std::nullopt;
  }
  if (term.atom.negative) return std::nullopt;
  if (positions != nullptr) {
    // Positions count characters of the text; turning them into UTF-16 units is left to the index.
    for (std::uint32_t k = 0; k < needle.size(); ++k) positions->push_back(*found + k);
  }
  fuzzy::Switches switches{term.word_bound->ignore_case, term.word_bound->normalize};
  if (auto score = matcher.match(needle, AtomKind::Substring, switches, text, nullptr)) return score;
  if (auto score = matcher.match(needle, AtomKind::Suffix, switches, text, nullptr)) return score;
  // The word was found by the scan, so the term still passes, with no score, when neither rating
  // succeeds.
  return std::uint16_t{0};
}

}  // namespace

FzfPattern FzfPattern::parse(std::string_view query) {
  FzfPattern pattern;
  // Judged from the query and not from the groups: a lone tab is blank although it parses to a
  // term, and `!` is not blank although it parses to none.
  pattern.is_blank = is_blank_query(query);
  bool after_bar = false;
  bool new_group_next = false;
  Group current;
  for (const auto& token : split_tokens(query)) {
    // A bar joins only when a term stands before it and the previous token was not a joining bar;
    // otherwise it is parsed as a term. For `a | b c` the bar clears `new_group_next`, so b joins
    // a, and c then opens a second group.
    if (!current.empty() && !after_bar && token == "|") {
      after_bar = true;
      new_group_next = false;
      continue;
    }
    after_bar = false;
    auto term = parse_term(token);
    // A token that gives no term leaves `new_group_next` alone, so in `a | ! b` the b still joins
    // a.
    if (!term) continue;
    if (new_group_next) {
      pattern.groups.push_back(std::move(current));
      current.clear();
    }
    current.push_back(std::move(*term));
    new_group_next = true;
  }
  if (!current.empty()) pattern.groups.push_back(std::move(current));
  return pattern;
}

std::optional<std::uint32_t> find_word_bounded(const fuzzy::Needle& needle, WordBound bound, TextView text) {
  const std::uint32_t n = needle.size();
  const std::uint32_t m = text.size;
  if (n == 0 || n > m) return std::nullopt;
  // ASCII text stays ASCII through `compared`, so a needle with other characters cannot occur in
  // it.
  if (text.is_ascii() && !needle.ascii()) return std::nullopt;
  const auto& chars = needle.chars();
  for (std::uint32_t i = 0; i + n <= m; ++i) {
    bool equal = true;
    for (std::uint32_t j = 0; j < n && equal; ++j) equal = compared(text.at(i + j), bound) == chars[j];
    if (!equal) continue;
    // A hit inside a longer word moves the scan on: "cat" in "concat cat" is refused at 3 because
    // of the n before it and accepted at 7. An underscore is no letter or digit and counts as a
    // boundary.
    if (i > 0 && fuzzy::is_alphanumeric(text.at(i - 1))) continue;
    if (i + n < m && fuzzy::is_alphanumeric(text.at(i + n))) continue;
    return i;
  }
  return std::nullopt;
}

std::pair<bool, std::uint16_t> score_set(const Group& group, TextView text, Matcher& matcher,
                                         std::vector<std::uint32_t>* positions) {
  bool passed_by_negation = false;
  for (const auto& term : group) {
    // The list may already hold positions of earlier groups, so a failed term is undone by
    // shrinking back to this size and not by clearing.
    const std::size_t before = positions == nullptr ? 0 : positions->size();
    std::optional<std::uint16_t> result;
    if (term.word_bound) {
      result = score_word_bounded(term, text, matcher, positions);
    } else if (!term.suffix_fallback) {
      result = matcher.score(term.atom, text, positions);
    } else if (term.atom.negative) {
      // Neither as a substring nor as a suffix.
      if (matcher.score(term.atom, text, nullptr) && matcher.score(*term.suffix_fallback, text, nullptr)) {
        result = std::uint16_t{0};
      }
    } else {
      result = matcher.score(term.atom, text, positions);
      if (!result) {
        if (positions != nullptr) positions->resize(before);
        result = matcher.score(*term.suffix_fallback, text, positions);
      }
    }
    if (result && !term.atom.negative) return {true, *result};
    if (positions != nullptr) positions->resize(before);
    // Only remembered, because a later positive term can still bring a score. For `!a | b`, the
    // text "b" gets the score of b, "c" passes with 0, and "a" fails.
    if (result) passed_by_negation = true;
  }
  return {passed_by_negation, 0};
}

std::optional<std::uint32_t> FzfPattern::score(TextView text, Matcher& matcher) const {
  std::uint32_t total = 0;
  for (const auto& group : groups) {
    auto [matched, score] = score_set(group, text, matcher, nullptr);
    if (!matched) return std::nullopt;
    total += score;
  }
  // Without groups the loop never runs and the text matches with 0, as for the query `!`.
  return total;
}

std::optional<std::uint32_t> FzfPattern::indices(TextView text, Matcher& matcher,
                                                 std::vector<std::uint32_t>& positions) const {
  positions.clear();
  std::uint32_t total = 0;
  for (const auto& group : groups) {
    auto [matched, score] = score_set(group, text, matcher, &positions);
    if (!matched) {
      positions.clear();
      return std::nullopt;
    }
    total += score;
  }
  // Two groups may match the same characters, as in `ab a`, and each adds its positions in its own
  // order.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return total;
}

}  // namespace fennowick_lib::features::file_search::pattern
