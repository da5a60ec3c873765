// The editor's commands through the program's command table.

#include <gtest/gtest.h>

#include <string>

#include "app/commands.hpp"
#include "support/fake_app.hpp"
#include "support/waiting_responder.hpp"

using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::FakeApp;

namespace {

std::string call_editor(const std::string& command, const std::string& payload) {
  return call_command(FakeApp::leaked(), command, payload);
}

TEST(EditorCommands, ConvertUnicodeTablesConvertsEachTextInOrder) {
  // A drawn table, a text without one (left as it is, its warning not reported), an empty text,
  // and a table with a continuation line and a padded row.
  const std::string payload = R"({"tables": [
      "┌───┬───┐\n│ a │ b │\n│ 1 │ 2 │\n└───┴───┘\n",
      "no table | here\n",
      "",
      "╭───┬──────╮\n│ k │ v    │\n├───┼──────┤\n│ x │ text │\n│   │ more │\n│ y │\n╰───┴──────╯"
  ]})";
  EXPECT_EQ(call_editor("convert_unicode_tables", payload),
            "ok "
            R"(["| a | b |\n| --- | --- |\n| 1 | 2 |\n","no table | here\n","",)"
            R"("| k | v |\n| --- | --- |\n| x | text<br>more |\n| y |  |"])");
  EXPECT_EQ(call_editor("convert_unicode_tables", R"({"tables": []})"), "ok []");
}

TEST(EditorCommands, ConvertUnicodeTablesRefusesArgumentsItCannotRead) {
  EXPECT_EQ(call_editor("convert_unicode_tables", "{}"),
            "error invalid args `tables` for command `convert_unicode_tables`: command convert_unicode_tables missing "
            "required key tables");
  EXPECT_EQ(
      call_editor("convert_unicode_tables", R"({"tables": "│ a │"})"),
      "error invalid args `tables` for command `convert_unicode_tables`: invalid type: string \"│ a │\", expected "
      "a sequence");
  EXPECT_EQ(call_editor("convert_unicode_tables", R"({"tables": ["a", 1]})"),
            "error invalid args `tables` for command `convert_unicode_tables`: invalid type: integer `1`, expected a "
            "string");
}

}  // namespace
