// The line classes a drawn table is made of: cell delimiters, rule lines, cells, escaping.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line.hpp"
#include "unicode.hpp"

namespace line = quillgrid::line;
using line::Delimiter;

namespace {

TEST(Line, DelimiterIsTheFirstThatBeginsAndEndsALineOfTwoCharactersOrMore) {
  struct Case {
    std::string_view trimmed;
    std::optional<Delimiter> delimiter;
  };
  const Case cases[] = {
      {"|", std::nullopt},         {"||", Delimiter::Pipe},      {"| a |", Delimiter::Pipe},
      {"│", std::nullopt},         {"││", Delimiter::Light},     {"│ a │", Delimiter::Light},
      {"┃ a ┃", Delimiter::Heavy}, {"║ a ║", Delimiter::Double}, {"|│ a │|", Delimiter::Pipe},
      {"│ a |", std::nullopt},     {"| a │", std::nullopt},      {"╎ a ╎", std::nullopt},
      {"a | b", std::nullopt},     {"│───│", Delimiter::Light},  {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(line::detect_cell_delimiter(c.trimmed), c.delimiter) << c.trimmed;
}

TEST(Line, RuleLinesHoldStrokesAndJunctionsOnly) {
  struct Case {
    std::string_view trimmed;
    bool rule;
  };
  const Case cases[] = {
      {"+---+---+", true},
      {"├───┼───┤", true},
      {"╞═══╪═══╡", true},
      {"┏━━━┳━━━┓", true},
      {"╭───┬───╮", true},
      {"╰───┴───╯", true},
      {"╔═══╦═══╗", true},
      {"┌┄┄┬┅┅┬┈┈┬┉┉┬╌╌┬╍╍┐", true},
      {"+:--+ --:+", true},
      {"+ - +", true},
      {"+=+", true},
      {"---", false},
      {"┌┐", false},
      {"│───│", false},
      {"+---+ x", false},
      {"┌─┆─┐", false},
      {"┌─╎─┐", false},
      {"┌─╱─┐", false},
      {"┌─╴─┐", false},
      {"|---|", false},
      {"+\u00a0-\u3000+", true},
  };
  for (const auto& c : cases) EXPECT_EQ(line::is_horizontal_rule(c.trimmed), c.rule) << c.trimmed;
}

TEST(Line, CellsAreCutAtTheSeparatorsOfTheirDelimiter) {
  using Cells = std::vector<std::string_view>;
  EXPECT_EQ(line::split_cells("│ a │ b │", Delimiter::Light), (Cells{" a ", " b "}));
  // All three box verticals separate a box row, whichever delimits it; "|" does not.
  EXPECT_EQ(line::split_cells("┃ a │ b ║ c|d ┃", Delimiter::Heavy), (Cells{" a ", " b ", " c|d "}));
  EXPECT_EQ(line::split_cells("││", Delimiter::Light), (Cells{""}));
  // In a pipe row an escaped "|" stays in its cell; after an even run of backslashes it separates.
  EXPECT_EQ(line::split_cells(R"(| a\|b | c\\|d | e\\\|f |)", Delimiter::Pipe),
            (Cells{R"( a\|b )", R"( c\\)", R"(d )", R"( e\\\|f )"}));
  EXPECT_EQ(line::split_cells("| a │ b |", Delimiter::Pipe), (Cells{" a │ b "}));
}

TEST(Line, EscapingPutsOneBackslashBeforeEveryUnescapedPipe) {
  struct Case {
    std::string_view cell;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"a|b", R"(a\|b)"}, {R"(a\|b)", R"(a\|b)"}, {R"(a\\|b)", R"(a\\\|b)"},  {R"(a\\\|b)", R"(a\\\|b)"},
      {"||", R"(\|\|)"},  {R"(\)", R"(\)"},       {"plain <b>", "plain <b>"}, {R"(\x|)", R"(\x\|)"},
  };
  for (const auto& c : cases) EXPECT_EQ(line::escape_markdown_cell(c.cell), c.escaped) << c.cell;
}

TEST(Unicode, TrimsWhiteSpaceOnlyAndKeepsInvalidBytes) {
  namespace unicode = quillgrid::unicode;
  EXPECT_EQ(unicode::trim("\u00a0\u3000\u2003\t a b \u0085\u2028\r\n"), "a b");
  // Zero-width space and other format characters are not white space.
  EXPECT_EQ(unicode::trim("\u200b a \ufeff"), "\u200b a \ufeff");
  EXPECT_EQ(unicode::trim(" \xff\xe2\x94 "), "\xff\xe2\x94");
  EXPECT_TRUE(unicode::is_blank(" \u00a0\u3000\n"));
  EXPECT_FALSE(unicode::is_blank("\xc2"));
  // An overlong encoding of a blank is not a blank.
  EXPECT_EQ(unicode::trim("\xc0\xa0"), "\xc0\xa0");
}

}  // namespace
