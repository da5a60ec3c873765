/*
 * Parses text with nlohmann and turns its exceptions into failed results, rebuilding a syntax
 * error's text as the bare detail followed by a line and column counted here.
 */
#include "shared/json/parse.hpp"

#include <fmt/format.h>

#include <string>

namespace fennowick_lib::shared::json {

namespace {

// nlohmann's parse errors read "[json.exception.parse_error.101] parse error at line 1,
// column 2: syntax error while parsing value - <detail>"; keep the detail.
std::string error_detail(const std::string& what) {
  auto marker = what.find(" - ");
  std::string detail = marker == std::string::npos ? what : what.substr(marker + 3);
  // Whatever follows the last token read goes too: "invalid literal; last read: 'x'" becomes
  // "invalid literal".
  auto last_colon = detail.rfind("; last read: ");
  if (last_colon != std::string::npos) detail.erase(last_colon);
  return detail;
}

std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

Result<Json> parse(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    auto [line, column] = line_and_column(text, error.byte);
    if (error.byte > text.size()) column = line_and_column(text, text.size()).second;
    return fail(fmt::format("{} at line {} column {}", error_detail(error.what()), line, column));
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace fennowick_lib::shared::json
