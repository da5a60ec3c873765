#pragma once
// Writing a plain record: one member per field, named as the field, in field order; an empty
// optional field is written as null. The library's own record macros write to its sorted object
// type; this one writes the program's ordered JSON.

#include <optional>

#include "base/json/value.hpp"

namespace nlohmann {

template <class T>
struct adl_serializer<std::optional<T>> {
  template <class BasicJson>
  static void to_json(BasicJson& json, const std::optional<T>& value) {
    if (value)
      json = *value;
    else
      json = nullptr;
  }
};

}  // namespace nlohmann

#define FENNOWICK_JSON_RECORD(Type, ...)                                                                 \
  inline void to_json(::fennowick_lib::base::json::Json& nlohmann_json_j, const Type& nlohmann_json_t) { \
    nlohmann_json_j = ::fennowick_lib::base::json::Json::object();                                       \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                             \
  }
