/*
 * Adds a line and column to messages about a JSON document. While a LocationScope lives, its
 * document serves the lookups of that thread: a node leads to its span, and an offset in the text
 * to a position. Without a scope or a known span the result is empty.
 */
#include "base/json/location.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace fennowick_lib::base::json {

namespace {

// The innermost scope of this thread, null outside any.
thread_local LocationScope* active_scope = nullptr;

}  // namespace

// Columns count bytes, not characters, and an offset past the end is clamped. In "a\nbc", offset 3
// is one line down at column 1.
TextPosition position_of(std::string_view text, std::size_t offset) {
  TextPosition position;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 0;
    } else {
      ++position.column;
    }
  }
  return position;
}

std::string at_position(std::string_view message, std::string_view text, std::size_t offset) {
  auto position = position_of(text, offset);
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

// Scopes nest, so they must end in reverse order for each to restore the one it replaced.
LocationScope::LocationScope(const LocatedDocument& document) : document_(document), outer_(active_scope) {
  active_scope = this;
}

LocationScope::~LocationScope() { active_scope = outer_; }

std::optional<Span> span_of(const Json& node) {
  if (active_scope == nullptr) return std::nullopt;
  const LocatedDocument& document = active_scope->document_;
  // Nodes are matched by address, so a copy of a value has no span.
  if (&node == &document.value) return document.root;
  auto found = document.spans.find(&node);
  if (found == document.spans.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> locate_at(std::string_view message, std::size_t offset) {
  if (active_scope == nullptr) return std::nullopt;
  active_scope->located_ = true;
  return at_position(message, active_scope->document_.text, offset);
}

std::optional<std::string> locate(std::string_view message, const Json& node, bool at_start) {
  auto span = span_of(node);
  if (!span) return std::nullopt;
  return locate_at(message, at_start ? span->start : span->end);
}

}  // namespace fennowick_lib::base::json
