#include "unicode.hpp"

#include <cstdint>

namespace quillgrid::unicode {

namespace {

constexpr Scalar kInvalid{U'\uFFFD', 1};

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Scalar decode_at(std::string_view text, std::size_t position) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[position + i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() - position < length) return kInvalid;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return kInvalid;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kInvalid;
  return {value, length};
}

bool is_white_space(char32_t value) {
  if (value <= 0x20) return value == 0x20 || (value >= 0x09 && value <= 0x0D);
  if (value < 0x85) return false;
  switch (value) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return value >= 0x2000 && value <= 0x200A;
  }
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Scalar scalar = decode_at(text, begin);
    if (!is_white_space(scalar.value)) break;
    begin += scalar.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // The last character starts at the last byte that is no continuation byte; when that byte
    // does not start a valid sequence reaching `end`, the last byte stands alone (and is no white
    // space), just as a forward scan reads it.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<std::uint8_t>(text[start]))) --start;
    Scalar scalar = decode_at(text, start);
    if (start + scalar.length != end || !is_white_space(scalar.value)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quillgrid::unicode
