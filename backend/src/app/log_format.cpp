/*
 * Renders a log record as one string, either bracketed text with a UTC time or a JSON object, and
 * picks the format from an environment value.
 */
#include "app/log_format.hpp"

#include <cstring>
#include <ctime>

#include "base/json/value.hpp"

namespace fennowick_lib::app {

LogFormat log_format_from_env(const char* value) {
  return value != nullptr && std::strcmp(value, "json") == 0 ? LogFormat::Json : LogFormat::Default;
}

std::string default_log_format(const platform::log::Record& record) {
  // The time is that of formatting, not one kept in the record.
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
  std::string line = stamp;
  line += "[";
  line += platform::log::level_name(record.level);
  line += "][";
  line += record.target;
  line += "] ";
  line += record.message;
  return line;
}

std::string json_log_format(const platform::log::Record& record) {
  auto quoted = [](std::string_view text) {
    // Invalid UTF-8 is replaced where dump() would otherwise throw, and line breaks are escaped,
    // so a record stays on one line.
    return base::json::Json(std::string(text)).dump(-1, ' ', false, base::json::Json::error_handler_t::replace);
  };
  return "{\"level\":" + quoted(platform::log::level_name(record.level)) + ",\"target\":" + quoted(record.target) +
         ",\"message\":" + quoted(record.message) + "}";
}

}  // namespace fennowick_lib::app
