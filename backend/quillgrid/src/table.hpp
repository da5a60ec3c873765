#pragma once
// One block of consecutive row and rule lines, turned into a GFM table.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line.hpp"

namespace quillgrid::table {

struct BlockLine {
  // As it stands in the text, line break included.
  std::string_view line;
  line::Classified classified;
};

// Already a GFM table: two pipe rows at the top, the second a delimiter row of "---" cells
// (colons allowed), and no rule line anywhere.
bool is_markdown_table(std::span<const BlockLine> block);

struct Table {
  // Without a final line break.
  std::string text;
  std::vector<std::string> warnings;
  std::size_t body_rows = 0;
  std::size_t columns = 0;
};

// None when the block holds no row.
std::optional<Table> convert_table_block(std::span<const BlockLine> block, bool first_row_is_header,
                                         std::uint8_t row_grouping_mode);

using Row = std::vector<std::string>;

// A header line, the "---" separator line and one line per body row; every row as wide as the
// header.
std::string render_markdown_table(const Row& header, std::span<const Row> body);

}  // namespace quillgrid::table
