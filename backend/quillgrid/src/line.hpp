#pragma once
// What one line of a drawn table is: a row between cell delimiters, a rule line, or neither.
// Every function takes the line trimmed of White_Space.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillgrid::line {

// In order of preference.
enum class Delimiter { Pipe, Light, Heavy, Double };  // | │ ┃ ║

// The first delimiter the line begins and ends with; none for a line of one character.
std::optional<Delimiter> detect_cell_delimiter(std::string_view trimmed);

// Only strokes, junctions, ":" and white space, at least one stroke and one junction, and no
// cell delimiter: "+---+", "├───┼───┤", "╞═══╪═══╡".
bool is_horizontal_rule(std::string_view trimmed);

// The text between the outer delimiters, cut at the row separators: an unescaped "|" in a pipe
// row, any of │ ┃ ║ in a box row. Cells are not trimmed; there is always at least one.
std::vector<std::string_view> split_cells(std::string_view trimmed, Delimiter delimiter);

// A backslash before every "|" that is not already escaped.
std::string escape_markdown_cell(std::string_view cell);

enum class Kind { Other, Rule, Row };

struct Classified {
  Kind kind = Kind::Other;
  std::string_view trimmed;
  // For a row.
  Delimiter delimiter = Delimiter::Pipe;
};

Classified classify(std::string_view line);

}  // namespace quillgrid::line
