/*
 * Turns a text into a tree of JSON values in one left-to-right pass by recursive descent, or into
 * a refusal that names the place it arose. A `Parser` serves one call: its methods share one byte
 * index that only moves forward, and errors take their position from it, so whether a byte is
 * taken before or after a refusal matters. When positions are wanted, the parser lists one span
 * per value in the order the values begin, and `assign_spans` walks the finished tree in that same
 * order to pair spans with nodes.
 */
#include "base/json/parse.hpp"

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/text/utf8.hpp"

namespace fennowick_lib::base::json {

namespace {

// The first container nested this deep is refused, so hostile input cannot exhaust the stack.
constexpr int kDepthLimit = 128;
// Below this many members a scan finds a repeated key faster than a hash set.
constexpr std::size_t kLinearKeyCheck = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit; `hex_escape` tests for it before shifting the digit
// in.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point that is no surrogate half; `parse_unicode_escape` joins or refuses those
// first. The lead byte carries the top bits and each later byte six more: 0xE9 gives 0xC0 | 3 and
// 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Number texts are read in the C locale whatever the process's locale says about decimal points.
double parse_double(const std::string& text, bool& overflow) {
  // Made on the first call and kept for the life of the process, so later calls do not build a
  // locale again.
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  // A successful `strtod_l` leaves errno alone, so an old ERANGE would otherwise be taken for this
  // call's.
  errno = 0;
  double number = strtod_l(text.c_str(), nullptr, c_locale);
  // ERANGE can also mean a result too small to hold, which is accepted: 1e-400 reads as zero or
  // nearly so, while 1e400 becomes infinity and `parse_number` refuses it.
  overflow = errno == ERANGE && std::isinf(number);
  return number;
}

// Holds the state of one pass over one text, so each parse needs a new instance. The text, the
// span list and the rules are referred to, not copied, and must outlive it. After a refusal the
// index, the depth count and the output stay as they were at that point, so the callers drop all
// of them.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Span>* spans, const ParseRules& rules)
      : text_(text), spans_(spans), rules_(rules) {}

  Status document(Json& out) {
    if (auto value = parse_value(out); !value) return value;
    if (skip_white_space()) return peek_error("trailing characters");
    return {};
  }

  // Stops after the first value and leaves the rest unread, so "1 x" gives 1 with `trailing` true
  // where `document` refuses it at column 3.
  Status leading(Json& out, bool& trailing) {
    if (auto value = parse_value(out); !value) return value;
    trailing = skip_white_space();
    return {};
  }

 private:
  // Columns count the bytes before the offset, so after one byte is taken offset 1 reads as column
  // 1, the place of that byte. This is why `error` uses the index itself and `peek_error` one
  // more, capped at the text's end: an empty text is refused at column 0.
  Error error_at(std::size_t offset, std::string_view message) const {
    return fail(at_position(message, text_, offset));
  }
  // At the last byte taken.
  Error error(std::string_view message) const { return error_at(index_, message); }
  // At the byte looked at but not taken.
  Error peek_error(std::string_view message) const { return error_at(std::min(text_.size(), index_ + 1), message); }

  bool at_end() const { return index_ >= text_.size(); }
  // Has no bound check: callers first make sure, through `at_end` or `skip_white_space`, that a
  // byte is left.
  char peek() const { return text_[index_]; }

  // True when a byte other than white space follows.
  bool skip_white_space() {
    while (index_ < text_.size()) {
      char c = text_[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return true;
      ++index_;
    }
    return false;
  }

  // Picks the form of the value by its first byte. White space is skipped before the span opens
  // and none is taken after the value, so a span covers the value's own bytes alone.
  Status parse_value(Json& out) {
    if (!skip_white_space()) return peek_error("EOF while parsing a value");
    std::size_t slot = 0;
    if (spans_ != nullptr) {
      // The place is kept as an index, not a pointer, because nested values append to the same
      // vector and may move its storage. Pushing before the children are read puts a parent ahead
      // of them, the order `assign_spans` relies on.
      slot = spans_->size();
      spans_->push_back(Span{index_, index_});
    }
    Status parsed;
    switch (peek()) {
      case 'n':
        ++index_;
        parsed = parse_ident("ull");
        if (parsed) out = nullptr;
        break;
      case 't':
        ++index_;
        parsed = parse_ident("rue");
        if (parsed) out = true;
        break;
      case 'f':
        ++index_;
        parsed = parse_ident("alse");
        if (parsed) out = false;
        break;
      case '-':
        ++index_;
        parsed = parse_number(false, out);
        break;
      case '"': {
        ++index_;
        std::string text;
        parsed = parse_string(text);
        if (parsed) out = std::move(text);
        break;
      }
      case '[':
        parsed = parse_array(out);
        break;
      case '{':
        parsed = parse_object(out);
        break;
      default:
        if (is_digit(peek())) {
          parsed = parse_number(true, out);
        } else {
          return peek_error("expected value");
        }
    }
    if (!parsed) return parsed;
    if (spans_ != nullptr) (*spans_)[slot].end = index_;
    return {};
  }

  // Takes the letters after the first one and does not look past them: in "nullx" the value is
  // read and the caller then refuses the "x".
  Status parse_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) return error("EOF while parsing a value");
      char next = text_[index_++];
      if (next != expected) return error("expected ident");
    }
    return {};
  }

  Status enter_container() {
    // The count starts at 128 and the container that brings it to 0 is refused, so 127 levels can
    // be open at once. The bracket is not yet taken, so the error points at it. Each container
    // gives its level back when it closes.
    if (--remaining_depth_ == 0) return peek_error("recursion limit exceeded");
    ++index_;
    return {};
  }

  Status parse_array(Json& out) {
    if (auto entered = enter_container(); !entered) return entered;
    out = Json::array();
    bool first = true;
    while (true) {
      if (!skip_white_space()) return peek_error("EOF while parsing a list");
      char c = peek();
      if (c == ']') break;
      // A comma counts as a separator only after an element. In "[,1]" it falls through to
      // `parse_value`, which answers "expected value".
      if (c == ',' && !first) {
        ++index_;
        if (!skip_white_space()) return peek_error("EOF while parsing a value");
        if (peek() == ']') return peek_error("trailing comma");
      } else if (!first) {
        return peek_error("expected `,` or `]`");
      }
      first = false;
      Json element;
      if (auto parsed = parse_value(element); !parsed) return parsed;
      out.push_back(std::move(element));
    }
    ++index_;
    ++remaining_depth_;
    return {};
  }

  // Reads members in text order and settles repeated keys as they come up. A leading comma, as in
  // "{,", is refused as a key that is not a string.
  Status parse_object(Json& out) {
    if (auto entered = enter_container(); !entered) return entered;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    std::unordered_set<std::string> keys;
    // `enter_container` has already taken one level, so only an object that is itself the
    // outermost container sees 127 here; an object inside a top array sees 126.
    bool top = remaining_depth_ == kDepthLimit - 1;
    // Where each member's spans begin, so that a value a repeated key replaces leaves with them.
    std::vector<std::size_t> member_spans;
    bool first = true;
    while (true) {
      if (!skip_white_space()) return peek_error("EOF while parsing an object");
      char c = peek();
      if (c == '}') break;
      if (c == ',' && !first) {
        ++index_;
        if (!skip_white_space()) return peek_error("EOF while parsing a value");
        c = peek();
      } else if (!first) {
        return peek_error("expected `,` or `}`");
      }
      first = false;
      if (c == '}') return peek_error("trailing comma");
      if (c != '"') return peek_error("key must be a string");
      ++index_;
      std::string key;
      if (auto parsed = parse_string(key); !parsed) return parsed;
      bool repeated = is_repeated(members, keys, key);
      // Refused before the colon and value are read, so the place is the key's closing quote:
      // column 10 in {"a":1,"a":2}.
      if (repeated && refuses_repeated(key, top)) return error("duplicate field `" + key + "`");
      if (!skip_white_space()) return peek_error("EOF while parsing an object");
      if (peek() != ':') return peek_error("expected `:`");
      ++index_;
      // Taken before the value is parsed, so it is the index that the value's own span will get,
      // with those of its children following.
      std::size_t spans_start = spans_ != nullptr ? spans_->size() : 0;
      Json member;
      if (auto parsed = parse_value(member); !parsed) return parsed;
      // Must come before the new member is added: the search by key would otherwise have two to
      // choose from, and `key` is moved from in the next step.
      if (repeated) spans_start = drop_member(members, member_spans, key, spans_start);
      // The key is now unique, so the member goes straight to the end of the list.
      members.Container::emplace_back(std::move(key), std::move(member));
      member_spans.push_back(spans_start);
    }
    ++index_;
    ++remaining_depth_;
    return {};
  }

  // Repeats are refused at every level by default. With `last_key_wins` only the listed keys of
  // the top object still are.
  bool refuses_repeated(const std::string& key, bool top) const {
    if (!rules_.last_key_wins) return true;
    return top &&
           std::find(rules_.unique_top_keys.begin(), rules_.unique_top_keys.end(), key) != rules_.unique_top_keys.end();
  }

  // Removes the earlier member of `key` and the spans recorded for its value; gives where the
  // spans of the value that replaces it now begin.
  std::size_t drop_member(Json::object_t& members, std::vector<std::size_t>& member_spans, const std::string& key,
                          std::size_t spans_start) {
    // The replacement goes to the end of the members, not into the old place, so the order of the
    // spans still matches that of the tree.
    auto earlier = members.find(key);
    auto index = static_cast<std::size_t>(earlier - members.begin());
    members.erase(earlier);
    // Without a span list the `member_spans` entries are all 0 and nothing reads them, so they
    // need no upkeep.
    if (spans_ == nullptr) return spans_start;
    std::size_t begin = member_spans[index];
    // A value's spans run up to the next member's first span, or up to the new value's for the
    // last member. In {"a":[1],"b":2,"a":3} the starts are 1 and 3 and the new value begins at 4,
    // so spans 1 and 2 go, "b" moves to 1 and the new value to 2.
    std::size_t end = index + 1 < member_spans.size() ? member_spans[index + 1] : spans_start;
    spans_->erase(spans_->begin() + static_cast<std::ptrdiff_t>(begin),
                  spans_->begin() + static_cast<std::ptrdiff_t>(end));
    member_spans.erase(member_spans.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = index; i < member_spans.size(); ++i) member_spans[i] -= end - begin;
    return spans_start - (end - begin);
  }

  static bool is_repeated(const Json::object_t& members, std::unordered_set<std::string>& keys,
                          const std::string& key) {
    if (members.size() < kLinearKeyCheck) {
      for (const auto& member : members) {
        if (member.first == key) return true;
      }
      return false;
    }
    // Filled once, when the object reaches 16 members; from then on each new key is added by the
    // insert below. A replaced key stays in the set, which is right because its member is put
    // back.
    if (keys.empty()) {
      for (const auto& member : members) keys.insert(member.first);
    }
    return !keys.insert(key).second;
  }

  // Starts just after the opening quote. Plain bytes are copied in runs, from `start` to the next
  // quote or backslash, and escapes are decoded in between.
  Status parse_string(std::string& out) {
    std::size_t start = index_;
    while (true) {
      while (index_ < text_.size()) {
        // Unsigned, so that bytes from 0x80 up, which belong to multi-byte characters, do not
        // compare as below 0x20.
        auto c = static_cast<unsigned char>(text_[index_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++index_;
      }
      if (at_end()) return error("EOF while parsing a string");
      char c = text_[index_];
      if (c == '"') {
        out.append(text_.substr(start, index_ - start));
        ++index_;
        // Run over the whole decoded text, once the closing quote is taken, so the refusal names
        // that quote and not the bad byte.
        if (!text::is_valid_utf8(out)) return error("invalid unicode code point");
        return {};
      }
      if (c == '\\') {
        out.append(text_.substr(start, index_ - start));
        ++index_;
        if (auto escaped = parse_escape(out); !escaped) return escaped;
        start = index_;
        continue;
      }
      ++index_;
      return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }

  Status parse_escape(std::string& out) {
    if (at_end()) return error("EOF while parsing a string");
    char c = text_[index_++];
    switch (c) {
      case '"':
        out.push_back('"');
        return {};
      case '\\':
        out.push_back('\\');
        return {};
      case '/':
        out.push_back('/');
        return {};
      case 'b':
        out.push_back('\b');
        return {};
      case 'f':
        out.push_back('\f');
        return {};
      case 'n':
        out.push_back('\n');
        return {};
      case 'r':
        out.push_back('\r');
        return {};
      case 't':
        out.push_back('\t');
        return {};
      case 'u':
        return parse_unicode_escape(out);
      default:
        return error("invalid escape");
    }
  }

  Result<std::uint32_t> hex_escape() {
    if (index_ + 4 > text_.size()) {
      // Moves to the end so that the refusal names the end of the text, not the start of the
      // cut-off escape.
      index_ = text_.size();
      return error("EOF while parsing a string");
    }
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hex_value(text_[index_]);
      ++index_;
      if (digit < 0) return error("invalid escape");
      code = (code << 4) | static_cast<std::uint32_t>(digit);
    }
    return code;
  }

  // Characters above 0xFFFF come as two escapes, a high half and then a low half; either one alone
  // is refused.
  Status parse_unicode_escape(std::string& out) {
    auto first = hex_escape();
    if (!first) return std::move(first).take_error();
    std::uint32_t code = *first;
    if (code >= 0xDC00 && code <= 0xDFFF) return error("lone leading surrogate in hex escape");
    if (code >= 0xD800 && code <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (at_end()) return error("EOF while parsing a string");
        char next = text_[index_++];
        if (next != expected) return error("unexpected end of hex escape");
      }
      auto second = hex_escape();
      if (!second) return std::move(second).take_error();
      if (*second < 0xDC00 || *second > 0xDFFF) return error("lone leading surrogate in hex escape");
      code = (((code - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000;
    }
    append_utf8(out, code);
    return {};
  }

  // Called with the index on the first digit (after any "-").
  Status parse_number(bool positive, Json& out) {
    // Steps back over the "-", so that the text handed to `parse_double` keeps its sign.
    std::size_t start = positive ? index_ : index_ - 1;
    if (at_end()) return error("EOF while parsing a value");
    char c = text_[index_++];
    std::uint64_t significand = 0;
    bool overflowed = false;
    if (c == '0') {
      // A zero may not lead other digits: "01" is refused, while "0", "0.5" and "0e1" go on.
      if (!at_end() && is_digit(peek())) return peek_error("invalid number");
    } else if (is_digit(c)) {
      significand = static_cast<std::uint64_t>(c - '0');
      while (!at_end() && is_digit(peek())) {
        auto digit = static_cast<std::uint64_t>(peek() - '0');
        // Tests before multiplying, so the sum cannot wrap. At 1844674407370955161 a further 5
        // still fits and gives the largest unsigned value; a 6 does not, and the number is then
        // read as a float.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflowed = true;
        if (!overflowed) significand = significand * 10 + digit;
        ++index_;
      }
    } else {
      return error("invalid number");
    }
    bool is_float = overflowed;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++index_;
      bool digits = false;
      while (!at_end() && is_digit(peek())) {
        ++index_;
        digits = true;
      }
      if (!digits) return at_end() ? peek_error("EOF while parsing a value") : peek_error("invalid number");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++index_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++index_;
      if (at_end()) return error("EOF while parsing a value");
      char next = text_[index_++];
      if (!is_digit(next)) return error("invalid number");
      while (!at_end() && is_digit(peek())) ++index_;
    }
    if (!is_float) {
      if (positive) {
        out = significand;
        return {};
      }
      // "-0" and integers below the signed range are floats.
      if (significand != 0 && significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        // Subtracting from 0 in unsigned arithmetic gives the two's complement bits, so even 2^63,
        // which has no positive signed form, becomes the smallest signed value.
        out = static_cast<std::int64_t>(0 - significand);
        return {};
      }
    }
    bool overflow = false;
    double number = parse_double(std::string(text_.substr(start, index_ - start)), overflow);
    if (overflow) return error("number out of range");
    out = number;
    return {};
  }

  std::string_view text_;
  std::vector<Span>* spans_;
  const ParseRules& rules_;
  std::size_t index_ = 0;
  int remaining_depth_ = kDepthLimit;
};

// Gives each node of the finished tree the span recorded for it; nodes come in the order in
// which the parser met them.
void assign_spans(const Json& node, const std::vector<Span>& spans, std::size_t& next, LocatedDocument& document,
                  bool is_root) {
  // Relies on one span per node in the same order; a value added or dropped on one side only would
  // shift every later pair.
  Span span = spans[next++];
  if (is_root) {
    document.root = span;
  } else {
    // Keyed by the node's address, so the children must not be copied or moved afterwards.
    document.spans.emplace(&node, span);
  }
  if (node.is_object()) {
    for (const auto& member : node.items()) assign_spans(member.value(), spans, next, document, false);
  } else if (node.is_array()) {
    for (const auto& element : node) assign_spans(element, spans, next, document, false);
  }
}

}  // namespace

Result<Json> parse(std::string_view text, const ParseRules& rules) {
  Json value;
  Parser parser(text, nullptr, rules);
  if (auto parsed = parser.document(value); !parsed) return std::move(parsed).take_error();
  return value;
}

Result<LeadingValue> parse_leading(std::string_view text, const ParseRules& rules) {
  LeadingValue leading;
  Parser parser(text, nullptr, rules);
  if (auto parsed = parser.leading(leading.value, leading.trailing); !parsed) return std::move(parsed).take_error();
  return leading;
}

// The document keeps a view of `text`, which the caller must keep alive. A copy of the document
// would have nodes at new addresses that `spans` does not know.
Result<LocatedDocument> parse_located(std::string_view text, const ParseRules& rules) {
  LocatedDocument document;
  document.text = text;
  std::vector<Span> spans;
  Parser parser(text, &spans, rules);
  if (auto parsed = parser.document(document.value); !parsed) return std::move(parsed).take_error();
  std::size_t next = 0;
  // Runs only once the tree is complete, because elements move while their containers are being
  // filled and earlier addresses would not last.
  assign_spans(document.value, spans, next, document, true);
  return document;
}

// Text outside ASCII is written as it is, and invalid UTF-8 is replaced instead of making the dump
// throw.
std::string dump_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace fennowick_lib::base::json
