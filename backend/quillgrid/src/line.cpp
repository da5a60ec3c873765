/*
 * Sorts a line into row, rule or neither, and cuts rows into cells. `classify` trims the line,
 * looks for a cell delimiter first and tests for a rule only when there is none; the trimmed text
 * and delimiter it stores are what `split_cells` takes later. Nothing is kept between calls, but
 * the returned views point into the caller's text, which must outlive them. Only
 * `escape_markdown_cell` builds a new string.
 */
#include "line.hpp"

#include <array>

#include "unicode.hpp"

namespace quillgrid::line {

namespace {

// Indexed by the value of `Delimiter`, so both must keep the same order; `box_separator_at` also
// relies on entries 1 to 3 being the box characters.
constexpr std::array<std::string_view, 4> kDelimiterText = {"|", "\u2502", "\u2503", "\u2551"};

bool is_stroke(char32_t c) {
  switch (c) {
    case U'-':
    case U'=':
    case U'\u2500':  // ─
    case U'\u2501':  // ━
    case U'\u2504':  // ┄
    case U'\u2505':  // ┅
    case U'\u2508':  // ┈
    case U'\u2509':  // ┉
    case U'\u254C':  // ╌
    case U'\u254D':  // ╍
    case U'\u2550':  // ═
      return true;
    default:
      return false;
  }
}

// Corners, tees and crosses of the light, heavy and double sets, and the rounded corners.
bool is_junction(char32_t c) { return c == U'+' || (c >= 0x250C && c <= 0x254B) || (c >= 0x2552 && c <= 0x2570); }

// Whether a box-row separator (three bytes, all beginning with 0xE2) starts at `position`.
bool box_separator_at(std::string_view text, std::size_t position) {
  if (text[position] != '\xE2' || text.size() - position < 3) return false;
  std::string_view candidate = text.substr(position, 3);
  return candidate == kDelimiterText[1] || candidate == kDelimiterText[2] || candidate == kDelimiterText[3];
}

}  // namespace

std::optional<Delimiter> detect_cell_delimiter(std::string_view trimmed) {
  // The same delimiter must stand at both ends: "| a │" matches none and is no row.
  for (std::size_t d = 0; d < kDelimiterText.size(); ++d) {
    std::string_view text = kDelimiterText[d];
    // Longer than the delimiter itself: at least two characters.
    if (trimmed.size() > text.size() && trimmed.starts_with(text) && trimmed.ends_with(text)) {
      return static_cast<Delimiter>(d);
    }
  }
  return std::nullopt;
}

bool is_horizontal_rule(std::string_view trimmed) {
  // Rows win over rules: "|---+---|" begins and ends with a pipe, so it is a row although it holds
  // only strokes and junctions between them.
  if (detect_cell_delimiter(trimmed)) return false;
  bool stroke = false;
  bool junction = false;
  for (std::size_t at = 0; at < trimmed.size();) {
    unicode::Scalar scalar = unicode::decode_at(trimmed, at);
    at += scalar.length;
    if (is_stroke(scalar.value)) {
      stroke = true;
    } else if (is_junction(scalar.value)) {
      junction = true;
    } else if (scalar.value != U':' && !unicode::is_white_space(scalar.value)) {
      return false;
    }
  }
  // Asking for both keeps a plain "-----" and a lone "+" as ordinary text.
  return stroke && junction;
}

std::vector<std::string_view> split_cells(std::string_view trimmed, Delimiter delimiter) {
  std::size_t outer = kDelimiterText[static_cast<std::size_t>(delimiter)].size();
  // `delimiter` must be the one detected for this text; then two of them fit and the subtraction
  // cannot wrap. "||" leaves nothing inside and yields one empty cell.
  std::string_view inner = trimmed.substr(outer, trimmed.size() - 2 * outer);
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  if (delimiter == Delimiter::Pipe) {
    std::size_t backslashes = 0;
    for (std::size_t at = 0; at < inner.size(); ++at) {
      // A pipe after an odd run of backslashes belongs to the cell: `a \| b | c` is cut once, at
      // the second pipe. After two backslashes, a pipe does cut.
      if (inner[at] == '|' && backslashes % 2 == 0) {
        cells.push_back(inner.substr(start, at - start));
        start = at + 1;
      }
      backslashes = inner[at] == '\\' ? backslashes + 1 : 0;
    }
  } else {
    // 0xE2 never continues another character, so a byte scan finds exactly the separators.
    for (std::size_t at = 0; at < inner.size(); ++at) {
      if (box_separator_at(inner, at)) {
        cells.push_back(inner.substr(start, at - start));
        start = at + 3;
        // Together with the loop's own step this passes the three bytes of the separator.
        at += 2;
      }
    }
  }
  cells.push_back(inner.substr(start));
  return cells;
}

std::string escape_markdown_cell(std::string_view cell) {
  std::string escaped;
  escaped.reserve(cell.size());
  std::size_t backslashes = 0;
  for (char c : cell) {
    // Parity is counted as in `split_cells`, so `a|b` becomes `a\|b` while `a\|b` stays as it is.
    // Bare pipes can come from box rows, where they do not separate cells.
    if (c == '|' && backslashes % 2 == 0) escaped += '\\';
    escaped += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return escaped;
}

Classified classify(std::string_view line) {
  Classified classified;
  classified.trimmed = unicode::trim(line);
  if (auto delimiter = detect_cell_delimiter(classified.trimmed)) {
    classified.kind = Kind::Row;
    classified.delimiter = *delimiter;
  } else if (is_horizontal_rule(classified.trimmed)) {
    classified.kind = Kind::Rule;
  }
  return classified;
}

}  // namespace quillgrid::line
