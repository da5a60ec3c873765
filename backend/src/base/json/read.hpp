#pragma once
// Typed reading of JSON values. A mismatch is described the way the command boundary reports
// it: "invalid type: null, expected a string", "missing field `root_id`", "unknown variant
// `up`, expected `next` or `previous`".

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/location.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace fennowick_lib::base::json {

// How a value shows in a mismatch text: "null", "boolean `true`", "integer `-1`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Json& value);

// Read from a document parsed with its positions (`parse_as`), these refusals end with the place
// of the value they name, the way the parser reports its own: a scalar just past its end, a
// sequence or map at its opening bracket, a record's missing field just past its closing brace.
Error invalid_type(const Json& value, std::string_view expected);
Error invalid_value(const Json& value, std::string_view expected);
Error missing_field(std::string_view field);
Error missing_field(std::string_view field, const Json& record);
Error unknown_variant(std::string_view found, const std::vector<std::string_view>& expected);
Error unknown_variant_of(const Json& value, const std::vector<std::string_view>& expected);

// A JSON object whose member values are passed on unchanged.
struct Object {
  Json value = Json::object();
};

template <class T>
struct Reader;

template <class T>
Result<T> read(const Json& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<std::string> {
  static Result<std::string> read(const Json& value);
};

template <>
struct Reader<bool> {
  static Result<bool> read(const Json& value);
};

// A count: an integer from 0 to the largest unsigned 64-bit value.
template <>
struct Reader<std::uint64_t> {
  static Result<std::uint64_t> read(const Json& value);
};

template <>
struct Reader<std::int64_t> {
  static Result<std::int64_t> read(const Json& value);
};

// Any JSON number, read as a 64-bit float.
template <>
struct Reader<double> {
  static Result<double> read(const Json& value);
};

// Any JSON value, null included.
template <>
struct Reader<Json> {
  static Result<Json> read(const Json& value) { return value; }
};

template <>
struct Reader<Object> {
  static Result<Object> read(const Json& value);
};

template <class T>
struct Reader<std::vector<T>> {
  static Result<std::vector<T>> read(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> items;
    items.reserve(value.size());
    for (const auto& element : value) {
      auto item = json::read<T>(element);
      if (!item) return std::move(item).take_error();
      items.push_back(std::move(item).value());
    }
    return items;
  }
};

// A missing member or null reads as absent.
template <class T>
struct Reader<std::optional<T>> {
  static Result<std::optional<T>> read(const Json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto item = json::read<T>(value);
    if (!item) return std::move(item).take_error();
    return std::optional<T>(std::move(item).value());
  }
};

// Reads a string that must be one of the listed names.
template <class E>
Result<E> read_enum(const Json& value, std::initializer_list<std::pair<std::string_view, E>> names) {
  if (!value.is_string()) return invalid_type(value, "string or map");
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [name, item] : names) {
    if (text == name) return item;
  }
  std::vector<std::string_view> expected;
  for (const auto& entry : names) expected.push_back(entry.first);
  return unknown_variant_of(value, expected);
}

// Reads the fields of a record from an object (members by name) or from an array (members by
// position, in the record's field order). Members nobody reads are ignored. An array must hold
// every field, or at least `min_elements` of them when the trailing fields have defaults.
class RecordReader {
 public:
  static Result<RecordReader> open(const Json& value, std::string_view record_name,
                                   std::initializer_list<std::string_view> fields);
  static Result<RecordReader> open(const Json& value, std::string_view record_name,
                                   std::initializer_list<std::string_view> fields, std::size_t min_elements);

  template <class T>
  Result<T> required(std::string_view field) const {
    const Json* member = find(field);
    if (member == nullptr) return missing_field(field, *value_);
    return json::read<T>(*member);
  }

  // A field that takes its default when absent; null is read as a value like any other.
  template <class T>
  Result<T> defaulted(std::string_view field, T fallback) const {
    const Json* member = find(field);
    if (member == nullptr) return fallback;
    return json::read<T>(*member);
  }

  template <class T>
  Result<std::optional<T>> optional(std::string_view field) const {
    const Json* member = find(field);
    if (member == nullptr) return std::optional<T>{};
    return json::read<std::optional<T>>(*member);
  }

 private:
  RecordReader(const Json& value, std::vector<std::string_view> fields) : value_(&value), fields_(std::move(fields)) {}
  const Json* find(std::string_view field) const;

  const Json* value_;
  std::vector<std::string_view> fields_;
};

}  // namespace fennowick_lib::base::json
