#pragma once
// The query syntax of the file search. Blanks separate terms that must all match, a "|" between
// two terms makes them alternatives, and each term may carry "!" (negation), "^" (prefix), "$"
// (suffix), both (the whole text), a leading quote (a substring) or quotes on both sides (a
// whole word). A query is parsed once per search and then scored against every path.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "features/file_search/fuzzy/matcher.hpp"
#include "features/file_search/fuzzy/text.hpp"

namespace fennowick_lib::features::file_search::pattern {

using fuzzy::Atom;
using fuzzy::Matcher;
using fuzzy::TextView;

// How a term written between quotes compares the text (smart case and normalisation).
struct WordBound {
  bool ignore_case = true;
  bool normalize = true;
};

struct Term {
  Atom atom;
  // The same needle as a suffix: present for a substring term that is not word-bounded.
  std::optional<Atom> suffix_fallback;
  // Present for a word-bounded term, matched by its own scan; `atom` then holds its needle.
  std::optional<WordBound> word_bound;
};

using Group = std::vector<Term>;

struct FzfPattern {
  // Every group must match (and); within a group one term is enough (or).
  std::vector<Group> groups;
  // The query was empty or white space only; a blank pattern matches nothing.
  bool is_blank = true;

  static FzfPattern parse(std::string_view query);

  // The sum of the group scores, or nothing when a group does not match; no positions.
  std::optional<std::uint32_t> score(TextView text, Matcher& matcher) const;
  // The same, collecting the matched positions into `positions` (cleared first), ascending and
  // without repeats; an empty list when a group does not match.
  std::optional<std::uint32_t> indices(TextView text, Matcher& matcher, std::vector<std::uint32_t>& positions) const;
};

// One group: the first positive term that passes decides; a passing negative term alone gives
// 0. Positions of terms that did not decide are taken out of `positions` again.
std::pair<bool, std::uint16_t> score_set(const Group& group, TextView text, Matcher& matcher,
                                         std::vector<std::uint32_t>* positions);

// The leftmost occurrence of the needle standing as a word of its own: the characters on both
// sides, where there are any, are neither letters nor digits.
std::optional<std::uint32_t> find_word_bounded(const fuzzy::Needle& needle, WordBound bound, TextView text);

}  // namespace fennowick_lib::features::file_search::pattern
