/*
 * Checks UTF-8 validation, lossy conversion and percent-decoding on tables of input and exact
 * output, without files or shared state.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text/percent.hpp"
#include "base/text/utf8.hpp"

namespace text = fennowick_lib::base::text;

namespace {

const std::string replacement_char = "\xEF\xBF\xBD";

// An invalid stretch gets one mark for each longest piece that could have begun a character. E2 9C
// is a good start cut short and gives one mark. E0 cannot be followed by 80, so E0 80 80 gives
// three.
TEST(Utf8, ValidatesAndReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"Über ✓ 日本 🙂", true, "Über ✓ 日本 🙂"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xFF", false, replacement_char},
      {"a\x80z", false, "a" + replacement_char + "z"},
      {"\xC0\xAF", false, replacement_char + replacement_char},  // overlong
      {"\xC3", false, replacement_char},                         // cut short
      {"\xE2\x9C", false, replacement_char},                     // one subpart, cut short
      {"\xE2\x9Cx", false, replacement_char + "x"},
      {"\xE0\x80\x80", false, replacement_char + replacement_char + replacement_char},  // overlong three-byte
      {"\xED\xA0\x80", false, replacement_char + replacement_char + replacement_char},  // surrogate
      {"\xF0\x9F\x99", false, replacement_char},
      {"\xF4\x90\x80\x80", false,
       replacement_char + replacement_char + replacement_char + replacement_char},  // past U+10FFFF
      {"\xF5\x80", false, replacement_char + replacement_char},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(text::to_utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
  }
}

TEST(PercentDecode, DecodesTwoHexDigitsAndLeavesEverythingElse) {
  // Decoding makes a single pass: "%2541" becomes "%41" and is not decoded again to "A". In "%%41"
  // the first percent sign has no two hex digits after it and stays. The result may hold a NUL or
  // bytes that are not UTF-8.
  const std::pair<const char*, std::string> cases[] = {
      {"", ""},
      {"a%20b", "a b"},
      {"%c3%A4", "ä"},
      {"%41%", "A%"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"a+b", "a+b"},
      {"%2541", "%41"},
      {"%00", std::string("\0", 1)},
      {"%FF", "\xFF"},
  };
  for (const auto& [encoded, decoded] : cases) EXPECT_EQ(text::percent_decode(encoded), decoded) << encoded;
}

}  // namespace
