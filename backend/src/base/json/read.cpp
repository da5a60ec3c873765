/*
 * Checks parsed JSON nodes against the type a caller asks for and gives either the typed value or
 * a refusal in words. The scalar readers test the node's kind and build refusals from `describe`;
 * those about a given node pass through `locate`, which adds a position while a `LocationScope`
 * knows that node. `RecordReader` sits on top: `open` checks the shape once, and its field getters
 * then go through `find`, whether the record came as an object or as an array.
 */
#include "base/json/read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace fennowick_lib::base::json {

namespace {

std::string describe_float(double number) {
  // A float that holds a whole number still shows its fraction ("1.0"), as a float.
  if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e16) {
    return fmt::format("floating point `{:.1f}`", number);
  }
  return fmt::format("floating point `{}`", number);
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return describe_float(value.get<double>());
    case Json::value_t::string:
      // Dumping adds the quotes and escapes, and replaces invalid UTF-8 where the default handler
      // would throw.
      return fmt::format("string {}", value.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {

// Arrays and objects are placed by their first byte, scalars by their end. With no active scope,
// or a node it does not know, the message goes out without a position.
Error about(const Json& value, std::string message) {
  if (auto located = locate(message, value, value.is_structured())) return fail(std::move(*located));
  return fail(std::move(message));
}

}  // namespace

Error invalid_type(const Json& value, std::string_view expected) {
  return about(value, fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Error invalid_value(const Json& value, std::string_view expected) {
  return about(value, fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

// Has no node to place, so under `parse_as` the message gets the end of the top value instead.
Error missing_field(std::string_view field) { return fail(fmt::format("missing field `{}`", field)); }

Error missing_field(std::string_view field, const Json& record) {
  std::string message = fmt::format("missing field `{}`", field);
  if (auto located = locate(message, record, false)) return fail(std::move(*located));
  return fail(std::move(message));
}

// A string is shown bare between the backquotes; other kinds are shown by their description. The
// finished message is then wrapped again to gain its position.
Error unknown_variant_of(const Json& value, const std::vector<std::string_view>& expected) {
  std::string found = value.is_string() ? value.get<std::string>() : describe(value);
  auto plain = unknown_variant(std::string_view(found), expected);
  return about(value, std::move(plain.message));
}

Error unknown_variant(std::string_view found, const std::vector<std::string_view>& expected) {
  std::string names;
  if (expected.empty()) {
    names = "there are no variants";
  } else if (expected.size() == 1) {
    names = fmt::format("expected `{}`", expected[0]);
  } else if (expected.size() == 2) {
    names = fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
  } else {
    names = "expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0) names += ", ";
      names += fmt::format("`{}`", expected[i]);
    }
  }
  return fail(fmt::format("unknown variant `{}`, {}", found, names));
}

Result<std::string> Reader<std::string>::read(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> Reader<bool>::read(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Result<std::uint64_t> Reader<std::uint64_t>::read(const Json& value) {
  // `is_number_integer` is true for unsigned numbers too, so this test must come first. The parser
  // stores integers from 0 up as unsigned, so -1 reaches the next line as a wrong value, while 1.0
  // is a wrong type.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return invalid_value(value, "u64");
  return invalid_type(value, "u64");
}

Result<std::int64_t> Reader<std::int64_t>::read(const Json& value) {
  // Unsigned numbers are kept out here because a large one would turn negative; below they pass up
  // to 9223372036854775807.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(number);
    return invalid_value(value, "i64");
  }
  return invalid_type(value, "i64");
}

Result<double> Reader<double>::read(const Json& value) {
  // Integers are accepted too, and those beyond 2^53 may be rounded.
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

Result<Object> Reader<Object>::read(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "a map");
  return Object{value};
}

Result<RecordReader> RecordReader::open(const Json& value, std::string_view record_name,
                                        std::initializer_list<std::string_view> fields) {
  return open(value, record_name, fields, fields.size());
}

// The reader keeps a pointer to `value` and views of the field names, so both must outlive it.
// Only arrays are checked for length: with three fields and a minimum of two, lengths 2 and 3
// pass. An object's missing fields come up when they are read.
Result<RecordReader> RecordReader::open(const Json& value, std::string_view record_name,
                                        std::initializer_list<std::string_view> fields, std::size_t min_elements) {
  std::vector<std::string_view> names(fields);
  if (value.is_object()) return RecordReader(value, std::move(names));
  if (value.is_array()) {
    if (value.size() < min_elements) {
      std::string message = fmt::format("invalid length {}, expected struct {} with {} element{}", value.size(),
                                        record_name, names.size(), names.size() == 1 ? "" : "s");
      if (auto located = locate(message, value, false)) return fail(std::move(*located));
      return fail(std::move(message));
    }
    if (value.size() > names.size()) {
      // In a text the first value too many is where the record should have closed.
      if (auto extra = span_of(value[names.size()])) {
        // One past the extra value's start, so that the column is that of its first byte, counted
        // from 1.
        if (auto located = locate_at("trailing characters", extra->start + 1)) return fail(std::move(*located));
      }
      return fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    return RecordReader(value, std::move(names));
  }
  return invalid_type(value, fmt::format("struct {}", record_name));
}

// Null means absent, which the getters turn into a refusal, a default or an empty optional.
// Otherwise the pointer leads into the record's own value and lasts only as long as that does.
const Json* RecordReader::find(std::string_view field) const {
  if (value_->is_object()) {
    auto found = value_->find(field);
    return found == value_->end() ? nullptr : &*found;
  }
  auto position = std::find(fields_.begin(), fields_.end(), field);
  if (position == fields_.end()) return nullptr;
  auto index = static_cast<std::size_t>(position - fields_.begin());
  // Reached for trailing fields that a short array left out, as `min_elements` allows.
  if (index >= value_->size()) return nullptr;
  return &(*value_)[index];
}

}  // namespace fennowick_lib::base::json
