#pragma once
// The program's JSON value. Objects keep their members in insertion order, so a record is
// written with its fields in the order its writer adds them.

#include <nlohmann/json.hpp>

namespace fennowick_lib::base::json {

using Json = nlohmann::ordered_json;

}  // namespace fennowick_lib::base::json
