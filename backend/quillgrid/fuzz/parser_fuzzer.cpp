// libFuzzer target: any bytes, any options. Conversion must not crash, must keep every line
// that is neither a row nor a rule (in order, byte for byte), must give back the input when it
// converted nothing, and must keep valid UTF-8 valid; trimming must read the ends of a line as
// a forward scan does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "line.hpp"
#include "quillgrid/parser.hpp"
#include "unicode.hpp"

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = quillgrid::unicode::decode_at(text, at);
    // A real U+FFFD is three bytes long.
    if (scalar.value == U'\uFFFD' && scalar.length == 1) return false;
    at += scalar.length;
  }
  return true;
}

// The plain reading of trimming: every character read forward, white space dropped at the ends.
std::string_view trim_forward(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = quillgrid::unicode::decode_at(text, at);
    if (!quillgrid::unicode::is_white_space(scalar.value)) {
      if (begin == text.size()) begin = at;
      end = at + scalar.length;
    }
    at += scalar.length;
  }
  return begin == text.size() ? text.substr(0, 0) : text.substr(begin, end - begin);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "quillgrid fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options, the rest is the text.
  bool header = (data[0] & 0x80) != 0;
  auto mode = static_cast<std::uint8_t>(data[0] & 0x7F);
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto parsed = quillgrid::parser::convert_with_options(input, header, mode);

  if (parsed.tables_converted == 0 && parsed.text != input) fail("nothing converted, yet the text changed");
  if (parsed.tables_converted == 0 && parsed.body_rows != 0) fail("body rows without a table");
  if (is_valid_utf8(input) && !is_valid_utf8(parsed.text)) fail("valid UTF-8 came out invalid");

  // Lines outside tables, as a subsequence of the output's lines.
  auto out = lines_of(parsed.text);
  std::size_t next = 0;
  for (std::string_view line : lines_of(input)) {
    if (quillgrid::unicode::trim(line) != trim_forward(line)) fail("trimming from the end read characters differently");
    if (quillgrid::line::classify(line).kind != quillgrid::line::Kind::Other) continue;
    while (next < out.size() && out[next] != line) ++next;
    if (next == out.size()) fail("a line outside the tables was lost");
    ++next;
  }
  return 0;
}
