/*
 * Checks the two shapes of a log line and the choice between them. The default shape is bracketed
 * UTC date, time, level and target before the message; the other is a compact JSON object with the
 * same level, target and message but no time. The JSON lines are compared as text and also parsed
 * back, so both the exact bytes and the values they carry are fixed. The last test covers the
 * setting's value that selects a format.
 */
#include "app/log_format.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "base/json/parse.hpp"

namespace app = fennowick_lib::app;
namespace logging = fennowick_lib::platform::log;
namespace json = fennowick_lib::base::json;

namespace {

// Stops at the minute, 18 characters in all, because the seconds could easily change between this
// call and the one under test.
std::string utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M", &utc);
  return stamp;
}

TEST(LogFormat, DefaultLineCarriesUtcDateTimeLevelTargetAndMessage) {
  std::string before = utc_stamp();
  std::string line = app::default_log_format({logging::Level::Info, "fennowick_lib::app", "Fennowick starting"});
  std::string after = utc_stamp();

  // Only the shape is fixed here, with hours up to 23 and minutes and seconds up to 59; whether
  // the time is right is checked below.
  static const std::regex shape(
      R"(^\[\d{4}-\d{2}-\d{2}\]\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\]\[INFO\]\[fennowick_lib::app\] Fennowick starting$)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
  // The clock is UTC: the line's date, hour and minute are those of gmtime around the call.
  std::string stamp = line.substr(0, before.size());
  // Two stamps are needed because the minute may turn during the call; the line then matches one
  // or the other.
  EXPECT_TRUE(stamp == before || stamp == after) << line << " vs " << before;
}

TEST(LogFormat, DefaultLineNamesEveryLevel) {
  const std::pair<logging::Level, const char*> levels[] = {{logging::Level::Error, "[ERROR]"},
                                                           {logging::Level::Warn, "[WARN]"},
                                                           {logging::Level::Info, "[INFO]"},
                                                           {logging::Level::Debug, "[DEBUG]"},
                                                           {logging::Level::Trace, "[TRACE]"}};
  for (const auto& [level, name] : levels) {
    std::string line = app::default_log_format({level, "t", "m"});
    // The date takes 12 characters with its brackets and the time 10, so the level starts at 22.
    EXPECT_EQ(line.substr(22), std::string(name) + "[t] m") << line;
  }
}

TEST(LogFormat, JsonLineIsOneCompactObjectWithEscapedValues) {
  struct Case {
    const char* message;
    const char* line;
  };
  // A `\x` escape takes in every hex digit that follows. `\x07tab` works because `t` is not one; a
  // letter from a to f there would become part of the number.
  const Case cases[] = {
      {"Fennowick starting", R"({"level":"INFO","target":"fennowick_lib::app","message":"Fennowick starting"})"},
      {"say \"hi\"", R"({"level":"INFO","target":"fennowick_lib::app","message":"say \"hi\""})"},
      {"C:\\notes", R"({"level":"INFO","target":"fennowick_lib::app","message":"C:\\notes"})"},
      {"two\nlines\r\n", R"({"level":"INFO","target":"fennowick_lib::app","message":"two\nlines\r\n"})"},
      {"bell\x07tab\tnul-free\x1f",
       R"({"level":"INFO","target":"fennowick_lib::app","message":"bell\u0007tab\tnul-free\u001f"})"},
      {"Über ✓", R"({"level":"INFO","target":"fennowick_lib::app","message":"Über ✓"})"},
  };
  for (const auto& c : cases) {
    std::string line = app::json_log_format({logging::Level::Info, "fennowick_lib::app", c.message});
    EXPECT_EQ(line, c.line);
    // A newline in the message must come out as an escape, so that one record stays on one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto parsed = json::parse(line);
    ASSERT_TRUE(parsed.ok()) << line;
    ASSERT_EQ(parsed->size(), 3u);
    auto member = parsed->begin();
    // The order is not alphabetical, so this also relies on the parser keeping members in the
    // order they were written.
    EXPECT_EQ(member.key(), "level");
    EXPECT_EQ((++member).key(), "target");
    EXPECT_EQ((++member).key(), "message");
    EXPECT_EQ((*parsed)["message"], c.message);
  }
}

// A lone `\xff` is never valid UTF-8. It is replaced by U+FFFD, the three bytes EF BF BD, and the
// rest of the message is kept.
TEST(LogFormat, JsonLineSurvivesBytesThatAreNotUtf8) {
  std::string line = app::json_log_format({logging::Level::Warn, "webview:page", "bad \xff byte"});
  auto parsed = json::parse(line);
  ASSERT_TRUE(parsed.ok()) << line;
  EXPECT_EQ((*parsed)["level"], "WARN");
  EXPECT_EQ((*parsed)["target"], "webview:page");
  EXPECT_EQ((*parsed)["message"], "bad \xEF\xBF\xBD byte");
}

// The match is exact: other case, surrounding space, a trailing newline or a longer word all give
// the default format, as does a null pointer, which stands for an unset variable.
TEST(LogFormat, OnlyExactlyJsonChoosesTheJsonFormat) {
  struct Case {
    const char* value;
    app::LogFormat format;
  };
  const Case cases[] = {
      {"json", app::LogFormat::Json},     {nullptr, app::LogFormat::Default},  {"", app::LogFormat::Default},
      {"JSON", app::LogFormat::Default},  {"Json", app::LogFormat::Default},   {" json", app::LogFormat::Default},
      {"json ", app::LogFormat::Default}, {"json\n", app::LogFormat::Default}, {"jsonl", app::LogFormat::Default},
      {"\xff", app::LogFormat::Default},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::log_format_from_env(c.value), c.format) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
