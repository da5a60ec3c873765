/*
 * Checks how a raw request is split into arguments, carried as percent-encoded JSON in the
 * `fennowick-args` header, and a binary body that comes back unchanged. `AssetArgs` and its
 * `Reader` stand in for a command's argument type. The tests build headers with `uri_component`
 * and `header`, pass them to `parse_raw_request` and compare either the decoded fields or the
 * exact error text. The refusals follow the order of the steps: payload kind, header presence,
 * visible text, UTF-8, then JSON and its fields.
 */
#include "shared/ipc/raw_request.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "base/json/parse.hpp"
#include "base/json/read.hpp"
#include "base/text/percent.hpp"

namespace ipc = fennowick_lib::platform::ipc;
namespace json = fennowick_lib::base::json;
using fennowick_lib::shared::ipc::parse_raw_request;
using json::Json;

namespace {

struct AssetArgs {
  std::string note_path;
  std::string mime_type;
  std::optional<std::string> file_name;
};

}  // namespace

namespace fennowick_lib::base::json {

// `parse_raw_request<AssetArgs>` finds this specialization by type, so it has to be in the JSON
// namespace and declared before the first test that instantiates it.
template <>
struct Reader<AssetArgs> {
  static Result<AssetArgs> read(const Json& value) {
    auto reader = RecordReader::open(value, "AssetArgs", {"note_path", "mime_type", "file_name"});
    if (!reader) return std::move(reader).take_error();
    // Fields are read one after another and the first failure is returned, so with several bad
    // fields the error names the earliest in this order.
    auto note_path = reader->required<std::string>("note_path");
    if (!note_path) return std::move(note_path).take_error();
    auto mime_type = reader->required<std::string>("mime_type");
    if (!mime_type) return std::move(mime_type).take_error();
    // Two layers come back here: the outer result fails on a bad value, while the inner optional
    // is empty when the key is absent. The dereference below therefore passes an optional on, not
    // a string.
    auto file_name = reader->optional<std::string>("file_name");
    if (!file_name) return std::move(file_name).take_error();
    return AssetArgs{*note_path, *mime_type, *file_name};
  }
};

}  // namespace fennowick_lib::base::json

namespace {

// The page's encodeURIComponent: unreserved characters stay, every other byte of the UTF-8
// text becomes %XX.
std::string uri_component(std::string_view text) {
  std::string encoded;
  // The loop variable is unsigned so that bytes from 0x80 up keep their value when formatted. The
  // two bytes of `ä`, 0xC3 and 0xA4, give `%C3%A4`; sign-extended they would print as eight hex
  // digits and be cut off.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating zero.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  return encoded;
}

// An unrelated header goes in first, so the lookup has to go by name and not by position. The name
// is a parameter for the tests that misspell it or change its case.
ipc::Headers header(std::string value, std::string name = "fennowick-args") {
  ipc::Headers headers;
  headers.add("content-type", "application/octet-stream");
  headers.add(std::move(name), std::move(value));
  return headers;
}

// The zero byte and 0xFF would not survive handling as C text or UTF-8, so comparing with this
// body shows that the bytes are carried through untouched.
const ipc::Bytes picture{0x89, 'P', 'N', 'G', 0x00, 0xFF};
const std::string valid_args = uri_component(R"({"note_path":"a.md","mime_type":"image/png"})");

TEST(RawRequest, RefusesEachMalformedRequestWithItsStepsText) {
  struct Case {
    const char* what;
    ipc::Headers headers;
    ipc::Payload payload;
    std::string failure;
  };
  // Each row should reach the step it names and fail there. The lone continuation byte decodes to
  // an object that also lacks `mime_type`, yet the UTF-8 error is reported, so decoding is checked
  // before the fields are read.
  const Case cases[] = {
      {"JSON payload with a valid header", header(valid_args), Json::parse(R"({"note_path":"a.md"})"),
       "expected a raw request body with arguments in the fennowick-args header"},
      {"null payload", header(valid_args), Json(nullptr),
       "expected a raw request body with arguments in the fennowick-args header"},
      {"no header", ipc::Headers{}, picture, "missing fennowick-args header"},
      {"header of another name", header(valid_args, "fennowick-arg"), picture, "missing fennowick-args header"},
      {"unencoded non-ASCII", header(R"({"note_path":"ä.md","mime_type":"image/png"})"), picture,
       "fennowick-args header is not valid text"},
      {"control character", header("{\"note_path\":\"a\x01\",\"mime_type\":\"x\"}"), picture,
       "fennowick-args header is not valid text"},
      {"DEL", header("{}\x7f"), picture, "fennowick-args header is not valid text"},
      // Step 4 comes before step 5: raw 0xFF fails as text, not as UTF-8.
      {"raw FF", header("\xff"), picture, "fennowick-args header is not valid text"},
      {"percent-encoded FF", header("%FF"), picture, "fennowick-args header is not valid UTF-8"},
      {"encoded lone continuation byte", header(uri_component(R"({"note_path":")") + "%80%22%7D"), picture,
       "fennowick-args header is not valid UTF-8"},
      {"missing mime_type", header(uri_component(R"({"note_path":"a.md"})")), picture,
       "invalid fennowick-args header: missing field `mime_type`"},
      {"wrong type", header(uri_component(R"({"note_path":1,"mime_type":"x"})")), picture,
       "invalid fennowick-args header: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    auto result = parse_raw_request<AssetArgs>(c.headers, c.payload);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.failure) << c.what;
  }
}

TEST(RawRequest, AHeaderThatHoldsNoJsonValueFailsWithTheReadersMessage) {
  // `%7B` decodes to a lone opening brace and `%7B%7D%20x` to `{} x`, a whole value with text
  // after it.
  for (const char* value : {"", "%7B", "%7B%7D%20x", "not json"}) {
    auto result = parse_raw_request<AssetArgs>(header(value), picture);
    ASSERT_FALSE(result.ok()) << value;
    std::string decoded = fennowick_lib::base::text::percent_decode(value);
    // The expected text comes from running the same decoder and parser directly, so this test pins
    // the prefix and the unchanged passing on of the message, not the parser's wording.
    auto reader = json::parse(decoded);
    ASSERT_FALSE(reader.ok()) << value;
    EXPECT_EQ(result.error(), "invalid fennowick-args header: " + reader.error()) << value;
    // Syntax errors carry a position, unlike the field errors in the table above, which end
    // without one.
    EXPECT_NE(reader.error().find("line 1 column"), std::string::npos) << reader.error();
  }
}

TEST(RawRequest, AnEncodedJsonTextDecodesBackAndParses) {
  std::string text =
      R"({"note_path":"Notizen/Über ✓ 日本.md","mime_type":"image/png","file_name":"a+b %.png","extra":[1]})";
  // The plus sign, blank and percent sign in `file_name` travel as `%2B`, `%20` and `%25`. The
  // unknown key `extra` is ignored rather than refused.
  auto result = parse_raw_request<AssetArgs>(header(uri_component(text)), picture);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->args.note_path, "Notizen/Über ✓ 日本.md");
  EXPECT_EQ(result->args.mime_type, "image/png");
  EXPECT_EQ(result->args.file_name, "a+b %.png");
  EXPECT_EQ(result->bytes, picture);
}

// Percent decoding here is not form decoding: `+` does not turn into a blank. In `a+b%zz%4` the
// `%4` is followed by a quote, so it is no complete escape and is kept, as is the `%` that ends
// `x%`.
TEST(RawRequest, PlusSignsAndPercentsWithoutTwoHexDigitsStayAsTheyAre) {
  // Quotes and braces are visible ASCII, so the header may carry them unencoded.
  auto result = parse_raw_request<AssetArgs>(header(R"({"note_path":"a+b%zz%4","mime_type":"x%"})"), picture);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->args.note_path, "a+b%zz%4");
  EXPECT_EQ(result->args.mime_type, "x%");

  // Hex digits count in either case: `%c3%a4` and `%C3%A4` both decode to `ä`.
  auto mixed_case = parse_raw_request<AssetArgs>(header(R"({"note_path":"%c3%a4%C3%A4","mime_type":"x"})"), picture);
  ASSERT_TRUE(mixed_case.ok()) << mixed_case.error();
  EXPECT_EQ(mixed_case->args.note_path, "ää");
}

TEST(RawRequest, AnEmptyBodyWithAValidHeaderPasses) {
  auto result = parse_raw_request<AssetArgs>(header(valid_args), ipc::Bytes{});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->bytes.empty());
  EXPECT_EQ(result->args.note_path, "a.md");
  EXPECT_EQ(result->args.file_name, std::nullopt);
}

TEST(RawRequest, TheHeaderNameIsMatchedWithoutRegardToCaseAndTabsAndBlanksAreText) {
  for (const char* name : {"fennowick-args", "Fennowick-Args", "FENNOWICK-ARGS"}) {
    auto result = parse_raw_request<AssetArgs>(header(valid_args, name), picture);
    ASSERT_TRUE(result.ok()) << name << ": " << result.error();
    EXPECT_EQ(result->args.mime_type, "image/png");
  }
  // A tab is a control character but is let through, unlike 0x01 in the refusals. Around the
  // object, tabs and blanks are plain JSON whitespace.
  auto spaced =
      parse_raw_request<AssetArgs>(header("\t {\"note_path\": \"a b.md\", \"mime_type\": \"x\"} \t"), picture);
  ASSERT_TRUE(spaced.ok()) << spaced.error();
  EXPECT_EQ(spaced->args.note_path, "a b.md");
}

}  // namespace
