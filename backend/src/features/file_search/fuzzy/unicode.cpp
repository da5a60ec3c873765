/*
 * Answers questions about single code points: ASCII goes through a compile-time table or plain
 * comparisons, other characters through utf8proc or ICU. Base letters come from a table that is
 * filled once, on the first character inside the normalisation ranges, and only read afterwards.
 * The functions share no other mutable state and can be called in any order.
 */
#include "features/file_search/fuzzy/unicode.hpp"

#include <unicode/uchar.h>
#include <utf8proc.h>

#include <array>
#include <vector>

namespace fennowick_lib::features::file_search::fuzzy {

namespace {

constexpr std::array<CharClass, 128> ascii_classes() {
  std::array<CharClass, 128> classes{};
  for (int c = 0; c < 128; ++c) {
    if (c >= 'a' && c <= 'z') {
      classes[c] = CharClass::Lower;
    } else if (c >= 'A' && c <= 'Z') {
      classes[c] = CharClass::Upper;
    } else if (c >= '0' && c <= '9') {
      classes[c] = CharClass::Number;
    } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
      classes[c] = CharClass::White;
    } else if (c == '/') {
      classes[c] = CharClass::Delimiter;
    } else {
      // Punctuation such as `_`, `-` and `.` lands here together with the control characters, so
      // `is_word_class` is false for it.
      classes[c] = CharClass::NonWord;
    }
  }
  return classes;
}
constexpr std::array<CharClass, 128> kAsciiClasses = ascii_classes();

// Relies on utf8proc numbering its letter categories in a row, from upper case to other letters.
bool is_letter_category(utf8proc_category_t category) {
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

// Letters with a stroke or a bar have no decomposition, yet read as their base letter.
constexpr std::pair<char32_t, char32_t> kStrokeLetters[] = {
    {0xD8, 'O'},  {0xF8, 'o'},  {0x110, 'D'}, {0x111, 'd'}, {0x126, 'H'},  {0x127, 'h'},  {0x131, 'i'},
    {0x141, 'L'}, {0x142, 'l'}, {0x166, 'T'}, {0x167, 't'}, {0x180, 'b'},  {0x197, 'I'},  {0x19A, 'l'},
    {0x1B5, 'Z'}, {0x1B6, 'z'}, {0x1E4, 'G'}, {0x1E5, 'g'}, {0x23A, 'A'},  {0x23B, 'C'},  {0x23C, 'c'},
    {0x23D, 'L'}, {0x23E, 'T'}, {0x246, 'E'}, {0x247, 'e'}, {0x248, 'J'},  {0x249, 'j'},  {0x24C, 'R'},
    {0x24D, 'r'}, {0x24E, 'Y'}, {0x24F, 'y'}, {0x268, 'i'}, {0x1D7D, 'p'}, {0x1D7B, 'I'}, {0x1D7F, 'u'},
};

struct Range {
  char32_t first;
  char32_t last;
};
// Ascending and without overlap, because `slot` takes the first range that does not end before the
// character. They have to cover exactly what `in_normalization_range` accepts.
constexpr Range kNormalizationRanges[] = {{0xC0, 0x36F}, {0x1D00, 0x1EF1}, {0x2071, 0x2184}};

// A letter maps to the first code point of its decomposition (canonical or compatibility) when
// that is a letter too; marks, symbols and digits keep their own value.
char32_t decomposed_base(char32_t c) {
  if (!is_letter_category(utf8proc_category(static_cast<utf8proc_int32_t>(c)))) return c;
  std::array<utf8proc_int32_t, 16> out{};
  int last_boundclass = 0;
  auto length =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out.data(), out.size(),
                              static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &last_boundclass);
  if (length < 1) return c;
  // The rest of the decomposition is dropped: é splits into e and an accent and gives e, ĳ splits
  // into i and j and gives i.
  auto base = static_cast<char32_t>(out[0]);
  if (!is_letter_category(utf8proc_category(out[0]))) return c;
  return base;
}

class BaseLetterTable {
 public:
  BaseLetterTable() {
    for (const auto& range : kNormalizationRanges) {
      for (char32_t c = range.first; c <= range.last; ++c) bases_.push_back(decomposed_base(c));
    }
    // Has to follow the fill, because it overwrites entries by slot. The range check keeps a
    // letter without a slot from overwriting the entry of another.
    for (const auto& [letter, base] : kStrokeLetters) {
      if (in_normalization_range(letter)) bases_[slot(letter)] = base;
    }
  }
  char32_t operator[](char32_t c) const { return bases_[slot(c)]; }

 private:
  // Lays the ranges end to end, in the order the constructor filled them. U+1D02 lies past the
  // first range, so its 688 entries are skipped and the slot is 688 + 2 = 690. A character in a
  // gap between ranges would make the subtraction wrap, hence the range check before each lookup.
  static std::size_t slot(char32_t c) {
    std::size_t offset = 0;
    for (const auto& range : kNormalizationRanges) {
      if (c <= range.last) return offset + (c - range.first);
      offset += range.last - range.first + 1;
    }
    return 0;
  }
  std::vector<char32_t> bases_;
};

}  // namespace

CharClass char_class(char32_t c) {
  if (c < 128) return kAsciiClasses[c];
  if (c == '/') return CharClass::Delimiter;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LL:
      return CharClass::Lower;
    case UTF8PROC_CATEGORY_LU:
      return CharClass::Upper;
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return CharClass::Number;
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return CharClass::Letter;
    default:
      // Marks and symbols arrive here too: a no-break space is White, a combining accent NonWord.
      return is_white_space(c) ? CharClass::White : CharClass::NonWord;
  }
}

char32_t fold_case(char32_t c) {
  if (c < 128) return fold_ascii(static_cast<std::uint8_t>(c));
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t base_letter(char32_t c) {
  if (!in_normalization_range(c)) return c;
  // Built on the first call that gets this far; the language makes that initialisation safe across
  // threads.
  static const BaseLetterTable table;
  return table[c];
}

bool is_alphanumeric(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  auto code = static_cast<UChar32>(c);
  // Wider than the letter classes of `char_class`: a circled letter such as Ⓐ is a symbol by
  // category, yet Alphabetic and so part of a word here.
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) {
  if (c < 128) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace fennowick_lib::features::file_search::fuzzy
