#pragma once
// The little of Unicode the parser needs: scalar values read from UTF-8 and White_Space.

#include <cstddef>
#include <string_view>

namespace quillgrid::unicode {

struct Scalar {
  char32_t value;
  std::size_t length;
};

// The scalar value at `position`; a byte that starts no valid sequence reads as U+FFFD of length
// one, so a scan never skips a valid character that follows it.
Scalar decode_at(std::string_view text, std::size_t position);

// Unicode's White_Space property.
bool is_white_space(char32_t value);

// Without White_Space at either end.
std::string_view trim(std::string_view text);
inline bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace quillgrid::unicode
