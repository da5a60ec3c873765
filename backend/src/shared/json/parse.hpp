#pragma once

#include <string_view>

#include "shared/json/value.hpp"
#include "shared/result.hpp"

namespace fennowick_lib::shared::json {

// Parses one JSON value; white space may surround it, nothing else may follow. A syntax error
// reads like "expected value at line 1 column 1".
Result<Json> parse(std::string_view text);

}  // namespace fennowick_lib::shared::json
