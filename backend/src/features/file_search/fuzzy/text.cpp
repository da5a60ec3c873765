/*
 * Turns UTF-8 into the characters the matcher compares and the UTF-16 offsets that go with them.
 * All decoding passes through one helper that consumes at least one byte, so the loops end on
 * malformed input too. Grapheme clusters are collected code point by code point and reduced to one
 * character when the next cluster begins or the text ends.
 */
#include "features/file_search/fuzzy/text.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace fennowick_lib::features::file_search::fuzzy {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t bytes;
};

// An invalid byte reads as one replacement character.
Decoded decode_at(std::string_view text, std::size_t at) {
  utf8proc_int32_t code_point = 0;
  auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                 static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
  // utf8proc reports malformed input with a negative length; skipping a single byte lets decoding
  // resume at the next one.
  if (length < 1) return {kReplacement, 1};
  return {static_cast<char32_t>(code_point), static_cast<std::size_t>(length)};
}

std::uint32_t utf16_units(char32_t code_point) { return code_point >= 0x10000 ? 2 : 1; }

struct FreeBuffer {
  void operator()(utf8proc_uint8_t* buffer) const { std::free(buffer); }
};

// The first code point of the cluster's composed form.
char32_t composed_first(std::string_view cluster, char32_t first) {
  utf8proc_uint8_t* out = nullptr;
  auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(cluster.data()),
                             static_cast<utf8proc_ssize_t>(cluster.size()), &out,
                             static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  // utf8proc_map allocates the result with malloc and leaves it to the caller to free.
  std::unique_ptr<utf8proc_uint8_t, FreeBuffer> owned(out);
  // Mapping fails on a cluster that holds an invalid byte, so its first decoded code point stands
  // in.
  if (length < 1) return first;
  return decode_at(std::string_view(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length)), 0)
      .code_point;
}

}  // namespace

bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Offsets count the units of the text as given, not of the composed form. For "a", "e" and U+0301
// the characters are "a" and U+00E9, and utf16_starts is 0, 1, 3.
WideText decode_wide(std::string_view utf8) {
  WideText text;
  text.chars.reserve(utf8.size());
  text.utf16_starts.reserve(utf8.size() + 1);
  std::uint32_t utf16 = 0;
  // Carried from one break test to the next, because some breaks depend on more than two
  // neighbours, such as pairs of regional indicators forming flags.
  utf8proc_int32_t state = 0;
  std::size_t cluster_start = 0;
  std::size_t cluster_points = 0;
  char32_t cluster_first = 0;
  char32_t previous = 0;
  auto close_cluster = [&](std::size_t end) {
    if (cluster_points == 0) return;
    char32_t shown = cluster_points == 1
                         ? cluster_first
                         : composed_first(utf8.substr(cluster_start, end - cluster_start), cluster_first);
    text.chars.push_back(shown);
  };
  for (std::size_t at = 0; at < utf8.size();) {
    auto [code_point, bytes] = decode_at(utf8, at);
    bool breaks =
        cluster_points == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                                static_cast<utf8proc_int32_t>(code_point), &state);
    if (breaks) {
      close_cluster(at);
      cluster_start = at;
      cluster_points = 0;
      cluster_first = code_point;
      text.utf16_starts.push_back(utf16);
    }
    ++cluster_points;
    utf16 += utf16_units(code_point);
    previous = code_point;
    at += bytes;
  }
  close_cluster(utf8.size());
  // The closing entry gives the last character an end, and makes an empty text yield the single
  // offset 0.
  text.utf16_starts.push_back(utf16);
  return text;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string points;
  for (std::size_t at = 0; at < utf8.size();) {
    auto [code_point, bytes] = decode_at(utf8, at);
    points.push_back(code_point);
    at += bytes;
  }
  return points;
}

// Agrees with the last entry of utf16_starts, without building clusters.
std::uint32_t utf16_length(std::string_view utf8) {
  std::uint32_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x80) {
      ++units;
      ++at;
      continue;
    }
    auto [code_point, bytes] = decode_at(utf8, at);
    units += utf16_units(code_point);
    at += bytes;
  }
  return units;
}

// The view points into this object's own members, so it must not outlive the object; wide_ stays
// empty for ASCII.
OwnedText::OwnedText(std::string_view utf8) : bytes_(utf8), ascii_(is_ascii(utf8)) {
  if (!ascii_) wide_ = decode_wide(utf8);
}

}  // namespace fennowick_lib::features::file_search::fuzzy
