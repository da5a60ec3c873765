#include <gtest/gtest.h>

#include <string>

#include "shared/text/percent.hpp"
#include "shared/text/utf8.hpp"

namespace text = fennowick_lib::shared::text;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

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
      {"\xFF", false, replacement},
      {"a\x80z", false, "a" + replacement + "z"},
      {"\xC0\xAF", false, replacement + replacement},  // overlong
      {"\xC3", false, replacement},                    // cut short
      {"\xE2\x9C", false, replacement},                // one subpart, cut short
      {"\xE2\x9Cx", false, replacement + "x"},
      {"\xE0\x80\x80", false, replacement + replacement + replacement},  // overlong three-byte
      {"\xED\xA0\x80", false, replacement + replacement + replacement},  // surrogate
      {"\xF0\x9F\x99", false, replacement},
      {"\xF4\x90\x80\x80", false, replacement + replacement + replacement + replacement},  // past U+10FFFF
      {"\xF5\x80", false, replacement + replacement},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(text::to_utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
  }
}

TEST(PercentDecode, DecodesTwoHexDigitsAndLeavesEverythingElse) {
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
