/*
 * Pins down the exact error texts, positions and values of the strict JSON parser. Texts go either
 * through json::parse, which yields a value, or through json::parse_as, which also runs the Reader
 * for Pair and adds the line and column to the reader's refusals. ParseRules changes how repeated
 * keys are treated, from refusing them to letting the last one count. The expected strings are
 * compared whole, so a shift of one column or one changed word fails a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/parse.hpp"
#include "base/json/read.hpp"

namespace json = fennowick_lib::base::json;
using json::Json;

namespace {

// Parses under the default rules and folds the result into one string, so that accepted and
// refused texts can share a table.
std::string strict_refusal(std::string_view text) {
  auto parsed = json::parse(text);
  return parsed ? std::string("ok") : parsed.error();
}

struct Pair {
  std::string name;
  std::int64_t count = 0;
};

}  // namespace

namespace fennowick_lib::base::json {
// A specialization has to be declared in the namespace of its template and before the first
// read<Pair> or parse_as<Pair> that would instantiate it, so it stands here between the helpers
// and the tests.
template <>
struct Reader<Pair> {
  static Result<Pair> read(const Json& value) {
    // open accepts an object with these fields or an array in this order: `["a", 2]` reads the
    // same as the object form. Unknown members such as "extra" are ignored.
    auto record = RecordReader::open(value, "Pair", {"name", "count"});
    if (!record) return std::move(record).take_error();
    // The fields are read in turn and the first failure returns. That is why `{}` reports `name`
    // as missing, and `{"name": 5}` reports the wrong type of name and not the absent count.
    auto name = record->required<std::string>("name");
    if (!name) return std::move(name).take_error();
    auto count = record->required<std::int64_t>("count");
    if (!count) return std::move(count).take_error();
    return Pair{std::move(name).value(), *count};
  }
};
}  // namespace fennowick_lib::base::json

TEST(JsonStrictParse, RefusesWithTheStoreTextsAndPositions) {
  // 127 nested arrays are the deepest accepted; the 128th opening bracket is refused at its own
  // column. Both strings are named locals because the table keeps their c_str() pointers until the
  // loop ends.
  const std::string deepest_allowed = std::string(127, '[').append(127, ']');
  const std::string too_deep(128, '[');
  struct Case {
    const char* text;
    const char* expected;
  };
  // Columns count from 1 and mostly name the last byte consumed, so an empty text ends at column
  // 0. A repeated key is reported at its closing quote: in `{"a":1,"a":2}` the second key spans
  // columns 8 to 10, giving column 10. An invalid UTF-8 byte inside a string is likewise reported
  // at the closing quote, column 3, and not at the byte itself in column 2.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
      {"{\n  \"a\": }", "expected value at line 2 column 8"},
      {"{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10"},
      {"{\"vaults\":[],\"vaults\":[]}", "duplicate field `vaults` at line 1 column 21"},
      {"[{\"k\":1,\"j\":2,\"k\":3}]", "duplicate field `k` at line 1 column 17"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12zz\"", "invalid escape at line 1 column 6"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {deepest_allowed.c_str(), "ok"},
      {too_deep.c_str(), "recursion limit exceeded at line 1 column 128"},
      {"  {\"a\": [1, -2, 3.5, true, null, \"\\u00e9\\ud83d\\ude00\"]}  \n", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(strict_refusal(c.text), c.expected) << c.text;
}

TEST(JsonStrictParse, BuildsTheSameValuesAsTheWriterReadsBack) {
  // The array holds the edges of the number types: the largest unsigned and the smallest signed
  // 64-bit integer stay integers, and 18446744073709551616, one past the unsigned range, becomes a
  // float.
  auto parsed = json::parse(
      R"({"b": 1, "a": [18446744073709551615, -9223372036854775808, 1.5, 1e2, -0, 18446744073709551616], "s": "\u00e9\n\ud83d\ude00"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Json& value = *parsed;
  // "b" is written before "a", so a container that sorts its keys would fail here.
  EXPECT_EQ(value.begin().key(), "b") << "members keep their order";
  EXPECT_TRUE(value["a"][0].is_number_unsigned());
  EXPECT_EQ(value["a"][0].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE(value["a"][1].is_number_integer() && !value["a"][1].is_number_unsigned());
  EXPECT_EQ(value["a"][1].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(value["a"][2].is_number_float());
  EXPECT_TRUE(value["a"][3].is_number_float());
  // An integer zero has no sign, so `-0` has to become a double to keep its minus; signbit sees it
  // where a comparison with 0 would not.
  EXPECT_TRUE(value["a"][4].is_number_float() && std::signbit(value["a"][4].get<double>())) << "-0 is a float";
  EXPECT_TRUE(value["a"][5].is_number_float()) << "past the unsigned range";
  EXPECT_EQ(value["s"].get<std::string>(), "\xC3\xA9\n\xF0\x9F\x98\x80");
  // Many members: the repeated key is still found.
  std::string many = "{";
  // Leaves an open object ending in a comma, so each use below appends one last member and the
  // closing brace.
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // `"k42"` takes five bytes after the prefix, so its closing quote stands at column many.size() +
  // 5.
  EXPECT_EQ(strict_refusal(many + "\"k42\":0}"),
            "duplicate field `k42` at line 1 column " + std::to_string(many.size() + 5));
  EXPECT_EQ(strict_refusal(many + "\"k100\":0}"), "ok");
}

TEST(JsonStrictParse, LetsTheLastOfARepeatedKeyCountWhereTheRulesSaySo) {
  const json::ParseRules last{.last_key_wins = true};
  auto value = json::parse(R"({"a": 1, "b": {"x": 1, "x": 3}, "a": [2], "b": {"y": 2}})", last);
  ASSERT_TRUE(value.ok()) << value.error();
  // The later value replaces the earlier one whole, without merging: x is gone from b. The key
  // keeps the place of its first appearance, so a still comes before b.
  EXPECT_EQ(value->dump(), R"({"a":[2],"b":{"y":2}})");
  std::string many = "{";
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  auto wide = json::parse(many + "\"k42\":-1}", last);
  ASSERT_TRUE(wide.ok());
  // The repeated k42 overwrites a member and adds none, so the count stays at 100.
  EXPECT_EQ(wide->size(), 100u);
  EXPECT_EQ((*wide)["k42"], -1);

  // A refusal after a replaced value still names the right place: the replaced value's
  // positions leave with it.
  auto refused = [&](std::string_view text, const json::ParseRules& rules) {
    auto pair = json::parse_as<Pair>(text, rules);
    return pair ? std::string("ok") : pair.error();
  };
  // The first count holds nested values, each with a position of its own. If those stayed behind,
  // the later "x" would be matched with the wrong one; its closing quote is at column 50.
  EXPECT_EQ(refused(R"({"count": [1, {"z": 2}], "name": "n", "count": "x"})", last),
            "invalid type: string \"x\", expected i64 at line 1 column 50");
  EXPECT_EQ(refused(R"({"name": {"a": [1]}, "name": 5, "count": 1})", last),
            "invalid type: integer `5`, expected a string at line 1 column 30");
  EXPECT_EQ(refused(R"({"name": "a", "count": 1, "count": 2})", last), "ok");

  // Keys a record reads as its own fields stay refused in the top object, and only there.
  const json::ParseRules once{.last_key_wins = true, .unique_top_keys = {"name"}};
  // unique_top_keys takes precedence over last_key_wins for the names it lists: the second name is
  // refused at its closing quote, column 32, while count may still repeat.
  EXPECT_EQ(refused(R"({"name": "a", "count": 1, "name": "b"})", once), "duplicate field `name` at line 1 column 32");
  EXPECT_EQ(refused(R"({"name": "a", "count": 1, "count": 2})", once), "ok");
  // Here the repeated name sits in an object inside an array or inside another member, so it is
  // not a top key and the last one counts.
  EXPECT_TRUE(json::parse(R"([{"name": 1, "name": 2}])", once).ok());
  EXPECT_TRUE(json::parse(R"({"x": {"name": 1, "name": 2}})", once).ok());
  EXPECT_EQ(strict_refusal(R"({"count": 1, "count": 2})"), "duplicate field `count` at line 1 column 20")
      << "refused by default";
}

TEST(JsonStrictParse, ReadsDocumentsWithThePlaceOfEachRefusal) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A scalar is placed at its last byte: `1.5` fills columns 24 to 26 and is reported at 26. A
  // container is placed just before its opening bracket, so `[1]` starting at column 10 gives
  // column 9. A missing field is reported at the closing brace of the record. 9223372036854775808
  // is one more than an i64 can hold, so it is a bad value and not a bad type.
  const Case cases[] = {
      {R"({"name": "a", "count": 2})", "ok"},
      {R"(["a", 2])", "ok"},
      {"{}", "missing field `name` at line 1 column 2"},
      {"{\n  \"name\": \"a\"\n}", "missing field `count` at line 3 column 1"},
      {R"({"name": 5, "count": 2})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"name": [1], "count": 2})", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"name": "a", "count": 1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 26"},
      {R"({"name": "a", "count": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 42"},
      {R"("x")", "invalid type: string \"x\", expected struct Pair at line 1 column 3"},
      {R"(["a"])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
      {R"(["a", 2, 3])", "trailing characters at line 1 column 10"},
      {R"({"name": "a", "count": 2, "extra": {"ignored": true}})", "ok"},
      {R"({"name": "a",, "count": 2})", "key must be a string at line 1 column 14"},
  };
  for (const auto& c : cases) {
    auto read = json::parse_as<Pair>(c.text);
    EXPECT_EQ(read ? std::string("ok") : read.error(), c.expected) << c.text;
  }
  // The same reader on a value, as command arguments are read, names no place.
  auto from_value = json::read<Pair>(Json::parse(R"({"name": 5})"));
  ASSERT_FALSE(from_value.ok());
  EXPECT_EQ(from_value.error(), "invalid type: integer `5`, expected a string");
  // The surplus element is worded differently here: parse_as meets it as trailing characters at
  // column 10, while read has the finished array and reports its length of 3.
  auto too_long = json::read<Pair>(Json::parse(R"(["a", 2, 3])"));
  EXPECT_EQ(too_long.error(), "invalid length 3, expected fewer elements in array");
}

TEST(JsonStrictParse, WritesTheFileFormWithTwoBlanksAndNoFinalLineBreak) {
  Json value = Json::object();
  value["list"] = Json::array();
  value["entry"] = Json::object();
  value["entry"]["é"] = "a\"b\u0001";
  value["none"] = nullptr;
  // An empty array stays on one line as `[]`. Text outside ASCII is written as raw UTF-8, while
  // the quote and the control character are escaped.
  EXPECT_EQ(json::dump_pretty(value),
            "{\n  \"list\": [],\n  \"entry\": {\n    \"\xC3\xA9\": \"a\\\"b\\u0001\"\n  },\n  \"none\": null\n}");
}
