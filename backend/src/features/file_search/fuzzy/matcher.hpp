#pragma once
// The fuzzy matcher: rates one needle against one text. A fuzzy needle is placed by an optimal
// alignment that rewards matches at the start of words, after "/" and at case changes, rewards
// runs of consecutive characters and charges for gaps; the contiguous kinds (substring, prefix,
// suffix, exact) are rated with the same bonuses. Scores are unsigned 16-bit values, positions
// count the characters of the text (see text.hpp).
//
// One matcher keeps the scratch memory of its alignments and serves one caller at a time.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "features/file_search/fuzzy/text.hpp"

namespace fennowick_lib::features::file_search::fuzzy {

enum class AtomKind : std::uint8_t { Fuzzy, Substring, Prefix, Suffix, Exact };

// How characters compare: `ignore_case` folds the text's letters to lower case, `normalize`
// reads an accented letter of the text as its base letter.
struct Switches {
  bool ignore_case = true;
  bool normalize = true;
};

// A needle as the matcher compares it.
class Needle {
 public:
  explicit Needle(std::string_view text);

  std::uint32_t size() const { return static_cast<std::uint32_t>(wide_.size()); }
  bool ascii() const { return ascii_; }
  const std::vector<std::uint8_t>& ascii_chars() const { return ascii_chars_; }
  const std::vector<char32_t>& chars() const { return wide_; }

  // Smart case: letters are folded unless the needle holds an upper-case letter.
  bool has_upper_case() const;
  // Smart normalisation: accents are ignored unless the needle holds a character that reading
  // accents as base letters would change.
  bool has_normalizable() const;

 private:
  bool ascii_;
  std::vector<std::uint8_t> ascii_chars_;
  std::vector<char32_t> wide_;
};

// One term of a query as the matcher runs it.
struct Atom {
  Needle needle;
  AtomKind kind;
  bool negative = false;
  Switches switches;

  // The switches by smart case and smart normalisation.
  static Atom make(std::string_view text, AtomKind kind, bool negative);
};

class Matcher {
 public:
  // The atom's result: a positive atom gives its score when it matches; a negative one passes
  // with 0 exactly when its positive form does not match. Positions of a positive match are
  // appended to `positions` when given, in no particular order.
  std::optional<std::uint16_t> score(const Atom& atom, TextView text, std::vector<std::uint32_t>* positions);

  // The rating of the needle as `kind` with these switches, ignoring any negation.
  std::optional<std::uint16_t> match(const Needle& needle, AtomKind kind, Switches switches, TextView text,
                                     std::vector<std::uint32_t>* positions);

 private:
  template <class Ch>
  std::optional<int> fuzzy(const Ch* text, std::uint32_t n, const Ch* needle, std::uint32_t m, Switches switches,
                           std::vector<std::uint32_t>* positions);
  template <class Ch>
  std::optional<int> contiguous(const Ch* text, std::uint32_t n, const Ch* needle, std::uint32_t m, AtomKind kind,
                                Switches switches, std::vector<std::uint32_t>* positions);
  template <class Ch>
  std::optional<std::uint16_t> dispatch(const Ch* text, std::uint32_t n, const Ch* needle, std::uint32_t m,
                                        AtomKind kind, Switches switches, std::vector<std::uint32_t>* positions);

  // Scratch: first in-order occurrences, folded characters and bonuses of the window, and the
  // score and run-length matrices of the alignment.
  std::vector<std::uint32_t> first_;
  std::vector<char32_t> folded_;
  std::vector<std::int16_t> bonus_;
  std::vector<std::int32_t> scores_;
  std::vector<std::uint16_t> runs_;
  std::vector<char32_t> wide_needle_;
};

}  // namespace fennowick_lib::features::file_search::fuzzy
