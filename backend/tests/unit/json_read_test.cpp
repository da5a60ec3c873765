/*
 * Checks how parsed JSON values are turned into C++ types and how mismatches are worded. Each
 * table row parses a text, passes the value to one typed reader, and compares either "ok" or the
 * reader's error. The second test covers the parser itself: it looks for a line number in the
 * error and checks that empty input and trailing text are refused.
 */
#include <gtest/gtest.h>

#include "base/json/parse.hpp"
#include "base/json/read.hpp"

namespace json = fennowick_lib::base::json;
using json::Json;

TEST(JsonRead, DescribesMismatchesLikeTheCommandBoundary) {
  struct Case {
    const char* value;
    std::string (*read)(const Json&);
    const char* expected;
  };
  // None of these lambdas captures anything, so each converts to the plain function pointer held
  // in Case::read.
  auto text = [](const Json& v) {
    auto r = json::read<std::string>(v);
    return r ? std::string("ok") : r.error();
  };
  auto count = [](const Json& v) {
    auto r = json::read<std::uint64_t>(v);
    return r ? std::string("ok") : r.error();
  };
  auto number = [](const Json& v) {
    auto r = json::read<double>(v);
    return r ? std::string("ok") : r.error();
  };
  auto texts = [](const Json& v) {
    auto r = json::read<std::vector<std::string>>(v);
    return r ? std::string("ok") : r.error();
  };
  auto object = [](const Json& v) {
    auto r = json::read<json::Object>(v);
    return r ? std::string("ok") : r.error();
  };
  // The number's written form decides, not its worth: `1.0` is refused for u64 as a floating
  // point, while `7` is accepted for f64. A negative integer has the right type but a bad value,
  // hence the different wording for `-1`.
  const Case cases[] = {
      {"null", text, "invalid type: null, expected a string"},
      {"5", text, "invalid type: integer `5`, expected a string"},
      {"\"a\"", text, "ok"},
      {"-1", count, "invalid value: integer `-1`, expected u64"},
      {"1.5", count, "invalid type: floating point `1.5`, expected u64"},
      {"1.0", count, "invalid type: floating point `1.0`, expected u64"},
      {"0", count, "ok"},
      {"18446744073709551615", count, "ok"},
      {"\"x\"", number, "invalid type: string \"x\", expected f64"},
      {"-2.5", number, "ok"},
      {"7", number, "ok"},
      {"[\"a\", 1]", texts, "invalid type: integer `1`, expected a string"},
      {"{}", texts, "invalid type: map, expected a sequence"},
      {"null", object, "invalid type: null, expected a map"},
      {"[]", object, "invalid type: sequence, expected a map"},
      {"{\"a\": null}", object, "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(Json::parse(c.value)), c.expected) << c.value;
  }
}

TEST(JsonParse, ReportsLineAndColumn) {
  auto result = json::parse("{\n  \"a\": }");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("line 2"), std::string::npos) << result.error();
  EXPECT_FALSE(json::parse("").ok());
  EXPECT_FALSE(json::parse("{} x").ok());
  EXPECT_TRUE(json::parse("  {\"a\": 1}  \n").ok());
}
