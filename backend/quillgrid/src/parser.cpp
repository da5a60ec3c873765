#include "quillgrid/parser.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "line.hpp"
#include "table.hpp"
#include "unicode.hpp"

namespace quillgrid::parser {

namespace {

using line::Kind;
using table::BlockLine;

constexpr std::string_view kNoTableWarning = "No box-table rows were found; input was left unchanged.";

// One pass over the lines, holding only the block of row and rule lines being collected.
class Converter {
 public:
  Converter(std::size_t text_size, bool first_row_is_header, std::uint8_t mode)
      : first_row_is_header_(first_row_is_header), mode_(mode) {
    result_.text.reserve(text_size + text_size / 4);
  }

  void add_line(std::string_view line) {
    line::Classified classified = line::classify(line);
    if (classified.kind == Kind::Other) {
      finish_block();
      result_.text += line;
      after_table_ = false;
      return;
    }
    if (classified.kind == Kind::Rule && !block_.empty() && rule_starts_new_block()) finish_block();
    if (classified.kind == Kind::Row) block_has_row_ = true;
    block_.push_back({line, classified});
  }

  ParsedTable finish(std::string_view text) && {
    finish_block();
    if (result_.tables_converted == 0 && !unicode::is_blank(text)) result_.warnings.emplace_back(kNoTableWarning);
    return std::move(result_);
  }

 private:
  // A rule after a closing rule begins the next table; so does any rule after a GFM table.
  bool rule_starts_new_block() const {
    if (block_.back().classified.kind == Kind::Rule && block_has_row_) return true;
    return table::is_markdown_table(block_);
  }

  void finish_block() {
    if (block_.empty()) return;
    bool markdown_table = table::is_markdown_table(block_);
    std::optional<table::Table> table;
    if (!markdown_table) table = table::convert_table_block(block_, first_row_is_header_, mode_);
    if (!table) {
      for (const BlockLine& line : block_) result_.text += line.line;
      // A GFM table counts as a table: one drawn right under it must not run into it.
      after_table_ = markdown_table;
    } else {
      // Two tables in a row stay two tables.
      if (after_table_) result_.text += '\n';
      result_.text += table->text;
      if (block_.back().line.ends_with('\n')) result_.text += '\n';
      result_.tables_converted += 1;
      result_.body_rows += table->body_rows;
      result_.max_columns = std::max(result_.max_columns, table->columns);
      std::move(table->warnings.begin(), table->warnings.end(), std::back_inserter(result_.warnings));
      after_table_ = true;
    }
    block_.clear();
    block_has_row_ = false;
  }

  bool first_row_is_header_;
  std::uint8_t mode_;
  ParsedTable result_;
  std::vector<BlockLine> block_;
  bool block_has_row_ = false;
  // The last thing written was a table.
  bool after_table_ = false;
};

}  // namespace

ParsedTable convert_with_options(std::string_view text, bool first_row_is_header, std::uint8_t row_grouping_mode) {
  Converter converter(text.size(), first_row_is_header, row_grouping_mode);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    converter.add_line(text.substr(start, end - start));
    start = end;
  }
  return std::move(converter).finish(text);
}

}  // namespace quillgrid::parser
