#pragma once
// Rewrites the tables a text draws with box-drawing characters (or as ASCII `+---+` grids) as
// GFM pipe tables and leaves every other line exactly as it is. Conversion never fails; what it
// had to guess is told in the warnings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillgrid::parser {

// How the physical lines between rule lines become logical rows. Tables without rule lines
// always take each line as a row of its own.
inline constexpr std::uint8_t kContinuationLines = 0;  // a line with a blank first cell continues the row above
inline constexpr std::uint8_t kLinePerRow = 1;         // every line is a row (also any value above 2)
inline constexpr std::uint8_t kRowPerRuleSpan = 2;     // all lines between two rules form one row

struct ParsedTable {
  // The whole text, tables converted.
  std::string text;
  // In the order they arose.
  std::vector<std::string> warnings;
  std::size_t tables_converted = 0;
  // Over all converted tables; header rows not counted.
  std::size_t body_rows = 0;
  // The largest column count of any converted table.
  std::size_t max_columns = 0;
};

// With `first_row_is_header` false every logical row is a body row under a generated header
// ("Column 1", "Column 2", ...).
ParsedTable convert_with_options(std::string_view text, bool first_row_is_header, std::uint8_t row_grouping_mode);

}  // namespace quillgrid::parser
