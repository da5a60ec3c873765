#pragma once
// The program's one JSON reader, shared by every store and the command channel. It is strict:
// exactly one value with white space around it, no key twice in one object (unless the rules say
// otherwise), containers nested fewer than 128 deep. Refusals read "expected value at line 1 column 1", "EOF while
// parsing a value at line 1 column 0", "duplicate field `a` at line 1 column 12", "trailing characters at line 2 column
// 1".

#include <string_view>
#include <vector>

#include "base/json/location.hpp"
#include "base/json/read.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace fennowick_lib::base::json {

// How a key that occurs twice in one object is taken. By default it is refused with "duplicate
// field `a`"; with `last_key_wins` its last value counts (as in the hand-editable settings
// files), except for the `unique_top_keys` of the top object, which a record reads as its own
// fields and which stay refused.
struct ParseRules {
  bool last_key_wins = false;
  std::vector<std::string_view> unique_top_keys;
};

Result<Json> parse(std::string_view text, const ParseRules& rules = {});

// The first value of a text, for the one store that tolerates bytes after it: `trailing` is
// true when anything but white space follows.
struct LeadingValue {
  Json value;
  bool trailing = false;
};
Result<LeadingValue> parse_leading(std::string_view text, const ParseRules& rules = {});

// `parse`, keeping where each value stood in the text.
Result<LocatedDocument> parse_located(std::string_view text, const ParseRules& rules = {});

// Parses one document and reads it as T. Every refusal ends with the place in the text where it
// arose: "missing field `vaults` at line 1 column 2".
template <class T>
Result<T> parse_as(std::string_view text, const ParseRules& rules = {}) {
  auto document = parse_located(text, rules);
  if (!document) return std::move(document).take_error();
  LocationScope scope(*document);
  auto value = read<T>(document->value);
  if (value || scope.located()) return value;
  return fail(at_position(value.error(), text, span_of(document->value).value_or(Span{}).end));
}

// The file form of a stored record: two blanks of indent per level, one blank after each colon,
// no line break after the last bracket.
std::string dump_pretty(const Json& value);

}  // namespace fennowick_lib::base::json
