// Whole texts through the converter: golden outputs, warnings and counters.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quillgrid/parser.hpp"

namespace parser = quillgrid::parser;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Expected when a text holds something other than white space but no drawn table. Blank and empty
// texts give no warning at all, as the goldens below show.
const std::string kNoTable = "No box-table rows were found; input was left unchanged.";
// Given once for each table without a body row, so two such tables in one text yield it twice.
const std::string kHeaderOnly = "Only a header row was found.";

// One text with everything the converter must return for it. The warnings are compared as a whole
// list, so an extra, missing or reordered one fails the case.
struct Golden {
  const char* name;
  std::string input;
  std::string output;
  std::vector<std::string> warnings;
};

// Passes true for the header flag, so the first drawn row becomes the header. Tests that want a
// generated header call convert_with_options themselves.
parser::ParsedTable convert(const std::string& text, std::uint8_t mode = parser::kContinuationLines) {
  return parser::convert_with_options(text, true, mode);
}

// The checks are EXPECT, not ASSERT, so one failing case does not hide those after it; the name in
// the message tells which one failed.
void expect_goldens(const std::vector<Golden>& goldens, std::uint8_t mode = parser::kContinuationLines) {
  for (const auto& golden : goldens) {
    auto parsed = convert(golden.input, mode);
    EXPECT_EQ(parsed.text, golden.output) << golden.name;
    EXPECT_EQ(parsed.warnings, golden.warnings) << golden.name;
  }
}

// Two cases need a closer look. In the continuation case the line with a blank first cell adds its
// text to the row above, so "text" and "more" become "text<br>more". In the narrow row case the
// header counts as row 1, which is why the short line right below it is reported as row 2.
TEST(Convert, Goldens) {
  expect_goldens({
      {"basic table", "┌───┬───┐\n│ a │ b │\n│ 1 │ 2 │\n└───┴───┘\n", "| a | b |\n| --- | --- |\n| 1 | 2 |\n", {}},
      {"header rule and a continuation line",
       "┌───┬──────┐\n│ k │ v    │\n├───┼──────┤\n│ x │ text │\n│   │ more │\n└───┴──────┘\n",
       "| k | v |\n| --- | --- |\n| x | text<br>more |\n",
       {}},
      {"a narrow row is padded",
       "┌───┬───┐\n│ h │ i │\n├───┼───┤\n│ a │\n│ b │ c │\n└───┴───┘\n",
       "| h | i |\n| --- | --- |\n| a |  |\n| b | c |\n",
       {"Row 2 has 1 columns; padded to 2."}},
      {"header only", "┌───┬───┐\n│ a │ b │\n└───┴───┘\n", "| a | b |\n| --- | --- |\n", {kHeaderOnly}},
      {"pipes inside cells", "│ a|b │ a\\|b │\n│ 1 │ 2 │\n", "| a\\|b | a\\|b |\n| --- | --- |\n| 1 | 2 |\n", {}},
      {"adjacent tables stay two",
       "┌───┐\n│ a │\n│ 1 │\n└───┘\n┌───┐\n│ b │\n│ 2 │\n└───┘\n",
       "| a |\n| --- |\n| 1 |\n\n| b |\n| --- |\n| 2 |\n",
       {}},
      {"a GFM table is left unchanged",
       "| a | b |\n| --- | :---: |\n| 1 | 2 |\n",
       "| a | b |\n| --- | :---: |\n| 1 | 2 |\n",
       {kNoTable}},
      {"rules alone are left unchanged", "+---+\n├───┤\n╞═══╡\n", "+---+\n├───┤\n╞═══╡\n", {kNoTable}},
      {"no table", "just text\n---\n│\n", "just text\n---\n│\n", {kNoTable}},
      {"blank text", " \n\u00a0\n\n", " \n\u00a0\n\n", {}},
      {"empty text", "", "", {}},
      {"ASCII grid",
       "+---+---+\n| a | b |\n+===+===+\n| 1 | 2 |\n+---+---+\n| 3 | 4 |\n+---+---+\n",
       "| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n",
       {}},
  });
}

// Lines outside a table keep every byte, including CR LF, trailing blanks and a missing last line
// break. Table lines are written anew: they lose their indentation and end in a plain LF, except
// that a table ending the text without a line break gets none either.
TEST(Convert, LinesAroundTablesStayAsTheyAre) {
  expect_goldens({
      {"text before and after, no final line break",
       "Before  \r\n\n┌───┬───┐\n│ a │ b │\n│ 1 │ 2 │\n└───┴───┘\n  After\t",
       "Before  \r\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n  After\t",
       {}},
      {"CR LF rows and a table at the very end", "x\r\n│ a │\r\n│ 1 │", "x\r\n| a |\n| --- |\n| 1 |", {}},
      {"tables with a blank line between get no second one",
       "│ a │\n\n│ b │\n",
       "| a |\n| --- |\n\n| b |\n| --- |\n",
       {kHeaderOnly, kHeaderOnly}},
      {"indented table", "  ┌───┐\n  │ a │\n  └───┘\n", "| a |\n| --- |\n", {kHeaderOnly}},
      // An empty line keeps the drawn table from becoming rows of the GFM table above it.
      {"a GFM table, then a drawn one under a rule",
       "| a |\n| --- |\n+---+\n| x |\n| y |\n+---+\n",
       "| a |\n| --- |\n\n| x |\n| --- |\n| y |\n",
       {}},
      {"a delimiter row of short cells is no GFM table", "| a |\n| -- |\n", "| a |\n| --- |\n| -- |\n", {}},
  });
}

// The same table under each grouping mode. Its first rule span holds three lines, "1, 2", "blank,
// 3" and "4, blank", so each mode shows a different body. Modes 3 and 255, which have no name
// here, must act like kLinePerRow.
TEST(Convert, RowGroupingModes) {
  const std::string table =
      "┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n│   │ 3 │\n│ 4 │   │\n├───┼───┤\n│ 5 │ 6 │\n└───┴───┘\n";
  const std::string head = "| a | b |\n| --- | --- |\n";
  struct Case {
    std::uint8_t mode;
    std::string body;
  };
  // For kRowPerRuleSpan the three lines are joined column by column, blank cells included: "1", ""
  // and "4" give "1<br><br>4", while "2", "3" and "" give "2<br>3<br>" with a break at the end.
  const Case cases[] = {
      {parser::kContinuationLines, "| 1 | 2<br>3 |\n| 4 |  |\n| 5 | 6 |\n"},
      {parser::kLinePerRow, "| 1 | 2 |\n|  | 3 |\n| 4 |  |\n| 5 | 6 |\n"},
      {parser::kRowPerRuleSpan, "| 1<br><br>4 | 2<br>3<br> |\n| 5 | 6 |\n"},
      {3, "| 1 | 2 |\n|  | 3 |\n| 4 |  |\n| 5 | 6 |\n"},
      {255, "| 1 | 2 |\n|  | 3 |\n| 4 |  |\n| 5 | 6 |\n"},
  };
  // The mode is cast to int because a std::uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(convert(table, c.mode).text, head + c.body) << int(c.mode);

  // Without rule lines every line is a row in every mode.
  for (std::uint8_t mode : {0, 1, 2, 9}) {
    EXPECT_EQ(convert("│ a │\n│   │\n│ b │\n", mode).text, "| a |\n| --- |\n|  |\n| b |\n") << int(mode);
  }
}

// With the header flag off, the header cells are numbered from 1 up to the widest row, here two,
// and the first drawn row stays in the body. Row numbers in warnings count drawn rows, so the
// short row is still row 2.
TEST(Convert, GeneratedHeaderMakesEveryRowABodyRow) {
  auto parsed = parser::convert_with_options("┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │\n└───┴───┘\n", false,
                                             parser::kContinuationLines);
  EXPECT_EQ(parsed.text, "| Column 1 | Column 2 |\n| --- | --- |\n| a | b |\n| 1 |  |\n");
  EXPECT_THAT(parsed.warnings, ElementsAre("Row 2 has 1 columns; padded to 2."));
  EXPECT_EQ(parsed.body_rows, 2u);
  // A single row is a body row, so nothing is missing.
  EXPECT_THAT(parser::convert_with_options("│ a │\n", false, 0).warnings, IsEmpty());
}

// Every line style must give the same Markdown. The delimiter is found for each line by itself, so
// a heavy header and light body rows still form one table, and a box vertical of another style
// inside a row separates cells too.
TEST(Convert, LineSets) {
  const std::string expected = "| a | b |\n| --- | --- |\n| 1 | 2 |\n";
  expect_goldens({
      {"heavy", "┏━━━┳━━━┓\n┃ a ┃ b ┃\n┣━━━╋━━━┫\n┃ 1 ┃ 2 ┃\n┗━━━┻━━━┛\n", expected, {}},
      {"double", "╔═══╦═══╗\n║ a ║ b ║\n╠═══╬═══╣\n║ 1 ║ 2 ║\n╚═══╩═══╝\n", expected, {}},
      {"rounded", "╭───┬───╮\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n╰───┴───╯\n", expected, {}},
      {"double rules, light verticals", "╒═══╤═══╕\n│ a │ b │\n╞═══╪═══╡\n│ 1 │ 2 │\n╘═══╧═══╛\n", expected, {}},
      {"heavy header under light rules", "┌───┬───┐\n┃ a ┃ b ┃\n┝━━━┿━━━┥\n│ 1 │ 2 │\n└───┴───┘\n", expected, {}},
      {"dashed strokes", "┌┄┄┄┬╌╌╌┐\n│ a │ b │\n├┈┈┈┼┉┉┉┤\n│ 1 │ 2 │\n└╍╍╍┴┅┅┅┘\n", expected, {}},
      {"mixed separators in one row", "┌───┬───┐\n│ a ┃ b │\n│ 1 ║ 2 │\n└───┴───┘\n", expected, {}},
  });
}

// Such spaces are trimmed outside the outer bars, where they would otherwise hide the delimiter,
// and inside the cells. A first cell made only of them counts as blank, so its line continues the
// row above and gives "a<br>b".
TEST(Convert, NonBreakingAndIdeographicSpacesAreWhiteSpace) {
  expect_goldens({
      {"around lines and cells",
       "\u3000│\u00a0a\u00a0│\u3000b\u3000│\u00a0\n│ 1 │ 2 │\u2003\n",
       "| a | b |\n| --- | --- |\n| 1 | 2 |\n",
       {}},
      {"a first cell of such spaces continues the row",
       "┌───┬───┐\n│ k │ v │\n├───┼───┤\n│ x │ a │\n│\u00a0\u3000│ b │\n└───┴───┘\n",
       "| k | v |\n| --- | --- |\n| x | a<br>b |\n",
       {}},
      {"a zero-width space is text", "│ \u200b │ b │\n│ 1 │ 2 │\n", "| \u200b | b |\n| --- | --- |\n| 1 | 2 |\n", {}},
  });
}

// What matters is whether the run of backslashes before a "|" is odd or even. In a box row two
// backslashes leave the "|" unescaped, so a third is added, while three stay as they are. In the
// pipe row the "|" after two backslashes cuts the cell, so two drawn cells become three columns.
TEST(Convert, BackslashRuns) {
  expect_goldens({
      // Box rows: "|" never separates; each unescaped one gets a backslash.
      {"box row",
       R"(│ a\\|b │ a\\\|b │ \ │ || │)"
       "\n",
       R"(| a\\\|b | a\\\|b | \ | \|\| |)"
       "\n| --- | --- | --- | --- |\n",
       {kHeaderOnly}},
      // Pipe rows: an escaped "|" stays inside its cell, one after an even run separates.
      {"pipe row",
       "+---+\n"
       R"(| a\|b | c\\|d |)"
       "\n+---+\n",
       R"(| a\|b | c\\ | d |)"
       "\n| --- | --- | --- |\n",
       {kHeaderOnly}},
  });
}

// Table and body row counts add up over the whole text, while max_columns is that of the widest
// table. The second table has only a header, so it adds a table and a warning but no body row.
TEST(Convert, CountsTablesRowsAndColumnsAndKeepsWarningsInOrder) {
  auto parsed = convert("┌───┬───┬───┐\n│ a │ b │ c │\n│ 1 │ 2 │\n│ 3 │ 4 │ 5 │\n└───┴───┴───┘\ntext\n│ x │ y │\n");
  EXPECT_EQ(parsed.tables_converted, 2u);
  EXPECT_EQ(parsed.body_rows, 2u);
  EXPECT_EQ(parsed.max_columns, 3u);
  EXPECT_THAT(parsed.warnings, ElementsAre("Row 2 has 2 columns; padded to 3.", kHeaderOnly));

  // A table that is already Markdown is not converted, so it counts nowhere.
  auto none = convert("| a |\n| --- |\n");
  EXPECT_EQ(none.tables_converted, 0u);
  EXPECT_EQ(none.body_rows, 0u);
  EXPECT_EQ(none.max_columns, 0u);
}

// The bytes e2 94 begin the encoding of a box character but lack the last byte. They must neither
// be taken for a bar nor swallow the bytes that follow.
TEST(Convert, InvalidBytesPassThrough) {
  const std::string odd = "\xff\xe2\x94 \xc0\xa0\n";
  EXPECT_EQ(convert(odd).text, odd);
  EXPECT_EQ(convert("│ \xff │ \xe2\x94 │\n").text, "| \xff | \xe2\x94 |\n| --- | --- |\n");
}

TEST(Convert, LargeTableInOnePass) {
  std::string text = "┌──────┬──────┐\n│ id   │ name │\n├──────┼──────┤\n";
  std::string expected = "| id | name |\n| --- | --- |\n";
  for (int row = 0; row < 10'000; ++row) {
    // The header's own rule already stands above row 0, so a rule is added only from row 1 on.
    if (row > 0) text += "├──────┼──────┤\n";
    text += "│ " + std::to_string(row) + " │ n" + std::to_string(row) + " │\n";
    expected += "| " + std::to_string(row) + " | n" + std::to_string(row) + " |\n";
  }
  text += "└──────┴──────┘\n";
  auto parsed = convert(text);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 10,000 rows.
  EXPECT_TRUE(parsed.text == expected);
  EXPECT_EQ(parsed.body_rows, 10'000u);
}

}  // namespace
