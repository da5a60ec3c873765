#pragma once
// Where the values of a parsed document stood in its text, so that a reader's refusal can name
// the place as "... at line 3 column 14". Reading from a document whose positions are known
// happens inside a `LocationScope`; outside one, refusals carry no position.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json/value.hpp"

namespace fennowick_lib::base::json {

// Byte offsets of one value: its first byte and one past its last.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct LocatedDocument {
  Json value;
  std::string_view text;
  // The top value's own span is kept apart: moving the document moves that node, while every
  // node below it stays where it is.
  Span root;
  std::unordered_map<const Json*, Span> spans;
};

// Line (from 1) and column (bytes since the line's start) of a byte offset.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};
TextPosition position_of(std::string_view text, std::size_t offset);

// "{message} at line {} column {}".
std::string at_position(std::string_view message, std::string_view text, std::size_t offset);

class LocationScope {
 public:
  explicit LocationScope(const LocatedDocument& document);
  ~LocationScope();
  LocationScope(const LocationScope&) = delete;
  LocationScope& operator=(const LocationScope&) = delete;

  // Whether a refusal made inside the scope already named its place.
  bool located() const { return located_; }

 private:
  friend std::optional<std::string> locate(std::string_view message, const Json& node, bool at_start);
  friend std::optional<std::string> locate_at(std::string_view message, std::size_t offset);
  friend std::optional<Span> span_of(const Json& node);

  const LocatedDocument& document_;
  LocationScope* outer_;
  bool located_ = false;
};

// The message with the position of the node (its first byte when `at_start`, else just past its
// end), when a scope is active and knows the node; nothing otherwise.
std::optional<std::string> locate(std::string_view message, const Json& node, bool at_start);
// The message with the position of an offset of the active scope's text.
std::optional<std::string> locate_at(std::string_view message, std::size_t offset);
std::optional<Span> span_of(const Json& node);

}  // namespace fennowick_lib::base::json
