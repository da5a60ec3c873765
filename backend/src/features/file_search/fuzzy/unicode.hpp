#pragma once
// The character facts the fuzzy matcher rests on: the class of a character for its bonuses, case
// folding, the mapping of accented letters to their base letter, and what counts as a letter or
// digit for a word boundary.

#include <cstdint>

namespace fennowick_lib::features::file_search::fuzzy {

// The order matters: everything after `Delimiter` is part of a word.
enum class CharClass : std::uint8_t { White, NonWord, Delimiter, Lower, Upper, Letter, Number };
inline constexpr int kCharClassCount = 7;

constexpr bool is_word_class(CharClass c) { return c > CharClass::Delimiter; }

// "/" is the only delimiter: the matcher is configured for file paths.
CharClass char_class(char32_t c);

inline constexpr std::uint8_t fold_ascii(std::uint8_t c) {
  return static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Simple one-to-one lower-casing; a character without a lower-case form stays as it is.
char32_t fold_case(char32_t c);
inline bool has_case_fold(char32_t c) { return fold_case(c) != c; }

// The base letter of an accented letter (é to e, Ł to L) for characters from U+00C0 to U+036F,
// U+1D00 to U+1EF1 and U+2071 to U+2184; every other character is its own base.
char32_t base_letter(char32_t c);
inline bool in_normalization_range(char32_t c) {
  return (c >= 0xC0 && c <= 0x36F) || (c >= 0x1D00 && c <= 0x1EF1) || (c >= 0x2071 && c <= 0x2184);
}

// Unicode Alphabetic, or a number (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// Unicode White_Space.
bool is_white_space(char32_t c);

}  // namespace fennowick_lib::features::file_search::fuzzy
