/*
 * Checks and repairs UTF-8 by stepping through the bytes one sequence at a time. Both public
 * functions share one decoder step, which gives a valid sequence's length or the number of bad
 * bytes to skip; the check stops at the first bad one, the repair replaces it and goes on.
 */
#include "base/text/utf8.hpp"

#include <cstdint>

namespace fennowick_lib::base::text {

namespace {

// Length of the valid sequence starting at position, or 0 with `invalid_length` set to the
// length of the maximal invalid subpart.
std::size_t valid_sequence(std::string_view bytes, std::size_t position, std::size_t& invalid_length) {
  auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = at(position);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  // Bounds for the second byte only. After E0 or F0 a higher low bound excludes overlong forms,
  // after ED a lower high bound excludes surrogates, and after F4 it excludes values above
  // U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2;
    high = 0x9F;
  } else if (lead == 0xF0) {
    need = 3;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3;
    high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (position + k >= bytes.size()) {
      invalid_length = k;
      return 0;
    }
    std::uint8_t next = at(position + k);
    std::uint8_t lo = k == 1 ? low : 0x80;
    std::uint8_t hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) {
      // The offending byte is not counted, as it may start a sequence: E2 82 41 fails at k = 2,
      // giving one replacement and then "A".
      invalid_length = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t position = 0;
  std::size_t invalid = 0;
  while (position < bytes.size()) {
    std::size_t length = valid_sequence(bytes, position, invalid);
    if (length == 0) return false;
    position += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t position = 0;
  std::size_t invalid = 0;
  while (position < bytes.size()) {
    std::size_t length = valid_sequence(bytes, position, invalid);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      // At least 1, so the loop always advances.
      position += invalid;
    } else {
      text.append(bytes.substr(position, length));
      position += length;
    }
  }
  return text;
}

}  // namespace fennowick_lib::base::text
