/*
 * Turns a block of row and rule lines into GFM text. `group_rows` gathers lines into groups by the
 * grouping mode and `collapse_group` merges each into one row of strings; `convert_table_block`
 * then pads the rows, takes or makes a header and has the result rendered. Callers must ask
 * `is_markdown_table` first, because conversion does not check for it and would treat an existing
 * delimiter row as data.
 */
#include "table.hpp"

#include <algorithm>
#include <utility>

#include "quillgrid/parser.hpp"
#include "unicode.hpp"

namespace quillgrid::table {

namespace {

using parser::kContinuationLines;
using parser::kLinePerRow;
using parser::kRowPerRuleSpan;

bool is_pipe_row(const BlockLine& line) {
  return line.classified.kind == line::Kind::Row && line.classified.delimiter == line::Delimiter::Pipe;
}

bool is_delimiter_cell(std::string_view cell) {
  std::string_view dashes = unicode::trim(cell);
  while (!dashes.empty() && dashes.front() == ':') dashes.remove_prefix(1);
  while (!dashes.empty() && dashes.back() == ':') dashes.remove_suffix(1);
  // ":---:" passes with three dashes left, ":-:" fails with one. The length test also rejects
  // blank cells, in which the search finds nothing wrong.
  return dashes.size() >= 3 && dashes.find_first_not_of('-') == std::string_view::npos;
}

using Cells = std::vector<std::string_view>;

Cells cells_of(const BlockLine& line) { return line::split_cells(line.classified.trimmed, line.classified.delimiter); }

// The lines of one logical row (their cells), column by column: trimmed, blank pieces left out
// (kept under kRowPerRuleSpan), escaped, joined with "<br>".
Row collapse_group(std::span<const Cells> lines, std::uint8_t mode) {
  std::size_t width = 0;
  for (const Cells& cells : lines) width = std::max(width, cells.size());
  Row row(width);
  for (std::size_t column = 0; column < width; ++column) {
    bool first = true;
    for (const Cells& cells : lines) {
      // Lines of a group may differ in cell count; a missing cell reads as blank.
      std::string_view piece = column < cells.size() ? unicode::trim(cells[column]) : std::string_view{};
      // Pieces "a", "" and "b" give "a<br>b" here, but "a<br><br>b" under `kRowPerRuleSpan`, where
      // the blank line is kept.
      if (piece.empty() && mode != kRowPerRuleSpan) continue;
      if (!first) row[column] += "<br>";
      row[column] += line::escape_markdown_cell(piece);
      first = false;
    }
  }
  return row;
}

std::vector<Row> group_rows(std::span<const BlockLine> block, std::uint8_t mode) {
  bool has_rules = std::any_of(block.begin(), block.end(),
                               [](const BlockLine& line) { return line.classified.kind == line::Kind::Rule; });
  std::vector<Row> rows;
  std::vector<Cells> group;
  auto close = [&] {
    // A rule at the top, or two rules in succession, closes an empty group and must not produce a
    // row.
    if (group.empty()) return;
    rows.push_back(collapse_group(group, mode));
    group.clear();
  };
  for (const BlockLine& line : block) {
    if (line.classified.kind == line::Kind::Rule) {
      close();
      continue;
    }
    if (line.classified.kind != line::Kind::Row) continue;
    Cells cells = cells_of(line);
    // Stays false for `kLinePerRow` and for blocks without rules, so each line closes the group
    // before it.
    bool joins = false;
    if (has_rules && mode == kRowPerRuleSpan) {
      joins = true;
    } else if (has_rules && mode == kContinuationLines) {
      // "│ a │ x │" followed by "│   │ y │" becomes one row with "a" and "x<br>y". A rule empties
      // the group, so a blank first cell right after it starts a new row rather than continuing
      // the one above the rule.
      joins = group.empty() || unicode::is_blank(cells.front());
    }
    if (!joins) close();
    group.push_back(std::move(cells));
  }
  // The last group has no rule after it when the block ends in a row.
  close();
  return rows;
}

}  // namespace

bool is_markdown_table(std::span<const BlockLine> block) {
  if (block.size() < 2 || !is_pipe_row(block[0]) || !is_pipe_row(block[1])) return false;
  auto separator = cells_of(block[1]);
  if (!std::all_of(separator.begin(), separator.end(), is_delimiter_cell)) return false;
  return std::none_of(block.begin(), block.end(),
                      [](const BlockLine& line) { return line.classified.kind == line::Kind::Rule; });
}

std::optional<Table> convert_table_block(std::span<const BlockLine> block, bool first_row_is_header,
                                         std::uint8_t row_grouping_mode) {
  std::uint8_t mode = row_grouping_mode > kRowPerRuleSpan ? kLinePerRow : row_grouping_mode;
  std::vector<Row> rows = group_rows(block, mode);
  // A block of rules alone yields no table, which leaves it to the caller to keep the text.
  if (rows.empty()) return std::nullopt;

  Table table;
  for (const Row& row : rows) table.columns = std::max(table.columns, row.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    Row& row = rows[index];
    if (row.size() == table.columns) continue;
    // Built before the resize, as it reports the old width. Numbers start at one and count logical
    // rows, a header row included.
    table.warnings.push_back("Row " + std::to_string(index + 1) + " has " + std::to_string(row.size()) +
                             " columns; padded to " + std::to_string(table.columns) + ".");
    row.resize(table.columns);
  }

  Row header;
  // Only a view of `rows`, which must therefore not grow or shrink until the text is rendered. The
  // moved-from first row is cut off below.
  std::span<const Row> body(rows);
  if (first_row_is_header) {
    header = std::move(rows.front());
    body = body.subspan(1);
  } else {
    for (std::size_t column = 1; column <= table.columns; ++column)
      header.push_back("Column " + std::to_string(column));
  }
  // Happens only when the first row is the header; a generated header always has at least one body
  // row under it.
  if (body.empty()) table.warnings.push_back("Only a header row was found.");
  table.body_rows = body.size();
  table.text = render_markdown_table(header, body);
  return table;
}

std::string render_markdown_table(const Row& header, std::span<const Row> body) {
  // "| " and " |" around each line, " | " between its cells, "\n" between lines.
  auto line_size = [](const Row& cells) {
    // Needs at least one cell, or the subtraction wraps. Cells "a" and "bc" give 4 + 3 + 3 = 10,
    // the length of "| a | bc |".
    std::size_t size = 4 + 3 * (cells.size() - 1);
    for (const std::string& cell : cells) size += cell.size();
    return size;
  };
  // The header, its line break and the separator line, whose size is 4 + 3 * (n - 1) + 3 * n: for
  // two columns 13, as in "| --- | --- |".
  std::size_t size = line_size(header) + 1 + 4 + 6 * header.size() - 3;
  for (const Row& row : body) size += 1 + line_size(row);
  std::string text;
  text.reserve(size);
  auto append_line = [&text](const Row& cells) {
    text += "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += " | ";
      text += cells[i];
    }
    text += " |";
  };
  append_line(header);
  text += '\n';
  append_line(Row(header.size(), "---"));
  for (const Row& row : body) {
    text += '\n';
    append_line(row);
  }
  return text;
}

}  // namespace quillgrid::table
