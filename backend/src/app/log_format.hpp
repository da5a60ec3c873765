#pragma once
// The two line formats of the log.

#include <optional>
#include <string>
#include <string_view>

#include "platform/log.hpp"

namespace fennowick_lib::app {

enum class LogFormat { Default, Json };

// JSON only when the variable's value is exactly "json".
LogFormat log_format_from_env(const char* value);

// "[2026-12-15][20:53:22][INFO][fennowick_lib::app] Fennowick starting", in UTC.
std::string default_log_format(const platform::log::Record& record);

// {"level":"INFO","target":"fennowick_lib::app","message":"Fennowick starting"}
std::string json_log_format(const platform::log::Record& record);

}  // namespace fennowick_lib::app
