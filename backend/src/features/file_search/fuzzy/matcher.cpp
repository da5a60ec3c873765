#include "features/file_search/fuzzy/matcher.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include "features/file_search/fuzzy/unicode.hpp"

namespace fennowick_lib::features::file_search::fuzzy {

namespace {

constexpr int kScoreMatch = 16;
constexpr int kGapStart = -3;
constexpr int kGapExtension = -1;
// A word start is worth half a match: long acronym matches do not beat short fuzzy ones.
constexpr int kBonusBoundary = kScoreMatch / 2;
constexpr int kBonusNonWord = kScoreMatch / 2;
// camelCase and letter-to-digit changes, which carry no separator of their own.
constexpr int kBonusCamel = kBonusBoundary + kGapExtension;
// Every character of a run earns at least what a gap would have cost.
constexpr int kBonusConsecutive = -(kGapStart + kGapExtension);
// The needle's first character counts double at a bonus position.
constexpr int kFirstCharMultiplier = 2;
// For paths, a word after a blank is an ordinary boundary and one after "/" is the best.
constexpr int kBonusBoundaryWhite = kBonusBoundary;
constexpr int kBonusBoundaryDelimiter = kBonusBoundary + 1;
// The start of a text counts as just after a "/".
constexpr CharClass kInitialClass = CharClass::Delimiter;

// Beyond this many cells (a very long needle against a very long text) the alignment gives way
// to a left-to-right match.
constexpr std::size_t kMaxAlignmentCells = std::size_t{1} << 18;

constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min() / 2;

constexpr int bonus_for(CharClass previous, CharClass current) {
  if (is_word_class(current)) {
    if (previous == CharClass::White) return kBonusBoundaryWhite;
    if (previous == CharClass::Delimiter) return kBonusBoundaryDelimiter;
    if (previous == CharClass::NonWord) return kBonusBoundary;
  }
  if ((previous == CharClass::Lower && current == CharClass::Upper) ||
      (previous != CharClass::Number && current == CharClass::Number)) {
    return kBonusCamel;
  }
  if (current == CharClass::NonWord || current == CharClass::Delimiter) return kBonusNonWord;
  if (current == CharClass::White) return kBonusBoundaryWhite;
  return 0;
}

using BonusTable = std::array<std::array<std::int16_t, kCharClassCount>, kCharClassCount>;
constexpr BonusTable bonus_table() {
  BonusTable table{};
  for (int p = 0; p < kCharClassCount; ++p) {
    for (int c = 0; c < kCharClassCount; ++c) {
      table[p][c] = static_cast<std::int16_t>(bonus_for(static_cast<CharClass>(p), static_cast<CharClass>(c)));
    }
  }
  return table;
}
constexpr BonusTable kBonus = bonus_table();

inline std::int16_t bonus_of(CharClass previous, CharClass current) {
  return kBonus[static_cast<int>(previous)][static_cast<int>(current)];
}

template <class Ch>
inline CharClass class_of(Ch c) {
  return char_class(static_cast<char32_t>(c));
}

template <class Ch>
inline char32_t fold(Ch c, Switches switches) {
  if constexpr (std::is_same_v<Ch, std::uint8_t>) {
    return switches.ignore_case ? fold_ascii(c) : c;
  } else {
    char32_t folded = c;
    if (switches.normalize) folded = base_letter(folded);
    if (switches.ignore_case) folded = fold_case(folded);
    return folded;
  }
}

// Scores the needle's characters matched from left to right within [from, to], the first at
// `from` and the last at `to`, with gaps where the text has characters the needle does not.
template <class Ch, class NeedleCh>
int walk_score(const Ch* text, std::uint32_t from, std::uint32_t to, const NeedleCh* needle, std::uint32_t m,
               Switches switches, std::vector<std::uint32_t>* positions) {
  CharClass previous = from == 0 ? kInitialClass : class_of(text[from - 1]);
  int score = 0;
  int run_bonus = 0;
  int run = 0;
  bool in_gap = false;
  std::uint32_t k = 0;
  for (std::uint32_t at = from; at <= to; ++at) {
    CharClass current = class_of(text[at]);
    if (k < m && fold(text[at], switches) == static_cast<char32_t>(needle[k])) {
      int bonus = bonus_of(previous, current);
      score += kScoreMatch;
      if (run == 0) {
        run_bonus = bonus;
      } else {
        // A better word start inside a run begins a run of its own.
        if (bonus >= kBonusBoundary && bonus > run_bonus) run_bonus = bonus;
        bonus = std::max({bonus, run_bonus, kBonusConsecutive});
      }
      score += k == 0 ? kFirstCharMultiplier * bonus : bonus;
      if (positions != nullptr) positions->push_back(at);
      in_gap = false;
      ++run;
      ++k;
    } else {
      score += in_gap ? kGapExtension : kGapStart;
      in_gap = true;
      run = 0;
      run_bonus = 0;
    }
    previous = current;
  }
  return score;
}

std::uint16_t clamp_score(int score) {
  return static_cast<std::uint16_t>(std::clamp(score, 0, static_cast<int>(std::numeric_limits<std::uint16_t>::max())));
}

}  // namespace

Needle::Needle(std::string_view text) : ascii_(is_ascii(text)) {
  if (ascii_) {
    ascii_chars_.assign(text.begin(), text.end());
    wide_.assign(text.begin(), text.end());
  } else {
    wide_ = decode_wide(text).chars;
  }
}

bool Needle::has_upper_case() const {
  if (ascii_) {
    return std::any_of(ascii_chars_.begin(), ascii_chars_.end(), [](std::uint8_t c) { return c >= 'A' && c <= 'Z'; });
  }
  return std::any_of(wide_.begin(), wide_.end(), has_case_fold);
}

bool Needle::has_normalizable() const {
  if (ascii_) return false;
  return std::any_of(wide_.begin(), wide_.end(), [](char32_t c) { return base_letter(c) != c; });
}

Atom Atom::make(std::string_view text, AtomKind kind, bool negative) {
  Atom atom{Needle(text), kind, negative, {}};
  atom.switches.ignore_case = !atom.needle.has_upper_case();
  atom.switches.normalize = !atom.needle.has_normalizable();
  return atom;
}

std::optional<std::uint16_t> Matcher::score(const Atom& atom, TextView text, std::vector<std::uint32_t>* positions) {
  if (atom.negative) {
    if (match(atom.needle, atom.kind, atom.switches, text, nullptr)) return std::nullopt;
    return std::uint16_t{0};
  }
  return match(atom.needle, atom.kind, atom.switches, text, positions);
}

std::optional<std::uint16_t> Matcher::match(const Needle& needle, AtomKind kind, Switches switches, TextView text,
                                            std::vector<std::uint32_t>* positions) {
  if (needle.size() == 0 || needle.size() > text.size) return std::nullopt;
  if (text.is_ascii()) {
    // Folding and accents never turn an ASCII character into anything else.
    if (!needle.ascii()) return std::nullopt;
    return dispatch(text.ascii, text.size, needle.ascii_chars().data(), needle.size(), kind, switches, positions);
  }
  return dispatch(text.wide, text.size, needle.chars().data(), needle.size(), kind, switches, positions);
}

template <class Ch>
std::optional<std::uint16_t> Matcher::dispatch(const Ch* text, std::uint32_t n, const Ch* needle, std::uint32_t m,
                                               AtomKind kind, Switches switches,
                                               std::vector<std::uint32_t>* positions) {
  auto score = kind == AtomKind::Fuzzy ? fuzzy(text, n, needle, m, switches, positions)
                                       : contiguous(text, n, needle, m, kind, switches, positions);
  if (!score) return std::nullopt;
  return clamp_score(*score);
}

template <class Ch>
std::optional<int> Matcher::fuzzy(const Ch* text, std::uint32_t n, const Ch* needle, std::uint32_t m, Switches switches,
                                  std::vector<std::uint32_t>* positions) {
  // The first in-order occurrence of every needle character: none missing, or no match.
  first_.resize(m);
  std::uint32_t at = 0;
  for (std::uint32_t k = 0; k < m; ++k) {
    auto wanted = static_cast<char32_t>(needle[k]);
    while (at < n && fold(text[at], switches) != wanted) ++at;
    if (at == n) return std::nullopt;
    first_[k] = at++;
  }
  // The window ends at the last occurrence of the needle's last character.
  auto last_char = static_cast<char32_t>(needle[m - 1]);
  std::uint32_t last = n - 1;
  while (fold(text[last], switches) != last_char) --last;

  const std::uint32_t start = first_[0];
  const std::uint32_t width = last - start + 1;
  if (static_cast<std::size_t>(m) * width > kMaxAlignmentCells) {
    // Too large to align: the shortest stretch that ends at the first complete match, scored
    // left to right.
    std::uint32_t from = first_[m - 1];
    for (std::uint32_t k = m; k-- > 0; --from) {
      while (fold(text[from], switches) != static_cast<char32_t>(needle[k])) --from;
      if (k == 0) break;
    }
    return walk_score(text, from, first_[m - 1], needle, m, switches, positions);
  }
  folded_.resize(width);
  bonus_.resize(width);
  CharClass previous = start == 0 ? kInitialClass : class_of(text[start - 1]);
  for (std::uint32_t col = 0; col < width; ++col) {
    Ch c = text[start + col];
    CharClass current = class_of(c);
    folded_[col] = fold(c, switches);
    bonus_[col] = bonus_of(previous, current);
    previous = current;
  }

  if (m == 1) {
    int best = kNone;
    std::uint32_t best_col = 0;
    for (std::uint32_t col = 0; col < width; ++col) {
      if (folded_[col] != static_cast<char32_t>(needle[0])) continue;
      int score = kScoreMatch + kFirstCharMultiplier * bonus_[col];
      if (score > best) {
        best = score;
        best_col = col;
      }
    }
    if (positions != nullptr) positions->push_back(start + best_col);
    return best;
  }

  // scores_[k * width + col]: the best alignment of needle[0..k] in the text up to `col` (gaps
  // after the last match already paid for, never below 0); runs_: the length of the run of
  // consecutive matches that ends in the cell, 0 when the cell continues a gap.
  scores_.resize(static_cast<std::size_t>(m) * width);
  runs_.resize(static_cast<std::size_t>(m) * width);
  for (std::uint32_t k = 0; k < m; ++k) {
    const auto wanted = static_cast<char32_t>(needle[k]);
    const std::uint32_t from = first_[k] - start;
    std::int32_t* row = scores_.data() + static_cast<std::size_t>(k) * width;
    std::uint16_t* run_row = runs_.data() + static_cast<std::size_t>(k) * width;
    const std::int32_t* above = k == 0 ? nullptr : row - width;
    const std::uint16_t* run_above = k == 0 ? nullptr : run_row - width;
    bool in_gap = false;
    for (std::uint32_t col = from; col < width; ++col) {
      std::int32_t gap = col > from ? row[col - 1] + (in_gap ? kGapExtension : kGapStart) : kNone;
      std::int32_t matched = kNone;
      std::uint16_t run = 0;
      if (folded_[col] == wanted) {
        int bonus = bonus_[col];
        if (k == 0) {
          matched = kScoreMatch + kFirstCharMultiplier * bonus;
          run = 1;
        } else {
          run = static_cast<std::uint16_t>(run_above[col - 1] + 1);
          if (run > 1) {
            int run_bonus = bonus_[col + 1 - run];
            // A better word start inside a run begins a run of its own.
            if (bonus >= kBonusBoundary && bonus > run_bonus) {
              run = 1;
            } else {
              bonus = std::max({bonus, kBonusConsecutive, run_bonus});
            }
          }
          matched = above[col - 1] + kScoreMatch + bonus;
        }
      }
      if (matched != kNone && matched >= gap) {
        row[col] = matched;
        run_row[col] = run;
        in_gap = false;
      } else {
        row[col] = std::max(gap, 0);
        run_row[col] = 0;
        in_gap = true;
      }
    }
  }

  const std::int32_t* last_row = scores_.data() + static_cast<std::size_t>(m - 1) * width;
  int best = kNone;
  std::uint32_t best_col = 0;
  for (std::uint32_t col = first_[m - 1] - start; col < width; ++col) {
    if (last_row[col] > best) {
      best = last_row[col];
      best_col = col;
    }
  }
  if (positions != nullptr) {
    std::uint32_t k = m - 1;
    std::uint32_t col = best_col;
    while (true) {
      if (runs_[static_cast<std::size_t>(k) * width + col] > 0) {
        positions->push_back(start + col);
        if (k == 0) break;
        --k;
      }
      --col;
    }
  }
  return best;
}

template <class Ch>
std::optional<int> Matcher::contiguous(const Ch* text, std::uint32_t n, const Ch* needle, std::uint32_t m,
                                       AtomKind kind, Switches switches, std::vector<std::uint32_t>* positions) {
  auto occurs_at = [&](std::uint32_t at) {
    for (std::uint32_t k = 0; k < m; ++k) {
      if (fold(text[at + k], switches) != static_cast<char32_t>(needle[k])) return false;
    }
    return true;
  };

  std::uint32_t from = 0;
  std::uint32_t to = n - m;
  switch (kind) {
    case AtomKind::Prefix:
      to = 0;
      break;
    case AtomKind::Suffix:
      from = n - m;
      break;
    case AtomKind::Exact:
      if (n != m) return std::nullopt;
      break;
    default:
      break;
  }
  int best = kNone;
  std::uint32_t best_at = 0;
  const auto first = static_cast<char32_t>(needle[0]);
  for (std::uint32_t at = from; at <= to; ++at) {
    if (fold(text[at], switches) != first || !occurs_at(at)) continue;
    int score = walk_score(text, at, at + m - 1, needle, m, switches, nullptr);
    if (score > best) {
      best = score;
      best_at = at;
    }
  }
  if (best == kNone) return std::nullopt;
  if (positions != nullptr) {
    for (std::uint32_t k = 0; k < m; ++k) positions->push_back(best_at + k);
  }
  return best;
}

}  // namespace fennowick_lib::features::file_search::fuzzy
