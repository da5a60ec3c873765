// The exit statuses of `fennowick pdf …`, from the built executable: 2 for a request that is
// not understood, 1 for one that cannot be carried out. Neither opens a display or the log.
// And what the program says about itself: its usage, and that the windows need a display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/private_display.hpp"
#include "features/print/cli.hpp"
#include "support/program_launch.hpp"
#include "support/temp_folder.hpp"

namespace cli = fennowick_lib::features::print::cli;
using fennowick_lib::test_support::launch_program;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The environment entries of a run on a display of its own, or none for a run without one.
struct DisplayChoice {
  std::optional<fennowick_lib::app::PrivateDisplay> display;
  std::vector<std::string> env;
  std::string name() const { return display ? "with a display" : "without a display"; }
};

std::vector<DisplayChoice> with_and_without_display() {
  std::vector<DisplayChoice> choices(1);
  auto display = fennowick_lib::app::PrivateDisplay::start();
  EXPECT_TRUE(display.ok()) << display.error();
  if (!display.ok()) return choices;
  const char* cookie = std::getenv("XAUTHORITY");
  DisplayChoice shown;
  shown.env = {"DISPLAY=" + display->display(), std::string("XAUTHORITY=") + (cookie == nullptr ? "" : cookie)};
  shown.display.emplace(std::move(display).value());
  ::unsetenv("DISPLAY");
  ::unsetenv("XAUTHORITY");
  choices.push_back(std::move(shown));
  return choices;
}

TEST(PdfCommandLine, ARequestThatIsNotUnderstoodExitsTwoWithOnlyTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string_view message;
  };
  const Case cases[] = {
      {{"pdf"}, cli::kUsage},
      {{"pdf", "note.md"}, cli::kUsage},
      {{"pdf", "note.md", "-o"}, cli::kUsage},
      {{"pdf", "note.md", "-o", "out.pdf", "--style", "fancy"}, cli::kUsage},
      {{"pdf", "note.md", "-o", "out.txt"}, cli::kNeedsPdfExtension},
  };
  for (const auto& c : cases) {
    TempFolder root;
    auto outcome = launch_program(root.path(), root.path(), c.args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err, std::string(c.message) + "\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(std::filesystem::exists(root / "state")) << "a usage error touched the log folder";
  }
}

TEST(PdfCommandLine, ARequestThatCannotBeCarriedOutExitsOne) {
  TempFolder root;
  write_text(root / "note.md", "# Note\n");
  write_text(root / "latin1.md", "caf\xe9\n");
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"pdf", "missing.md", "-o", "out.pdf"}},
      {{"pdf", "note.md", "-o", "no/such/folder/out.pdf"}},
      {{"pdf", "latin1.md", "-o", "out.pdf", "--style", "print"}},
  };
  for (const auto& c : cases) {
    auto outcome = launch_program(root.path(), root.path(), c.args);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_THAT(outcome.err, StartsWith("fennowick pdf: ")) << c.args[1];
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(root / "out.pdf"));
}

// Whatever the input is, the loader looks at it before reading: anything but a regular file, or
// a file larger than a note it renders, is refused at once (a FIFO would block the run until its
// deadline, a link to /dev/zero would fill memory), and nothing is written.
TEST(PdfCommandLine, AnInputThatIsNoNoteOfARenderableSizeIsRefusedAtOnce) {
  TempFolder root;
  std::filesystem::create_directories(root / "folder.md");
  ASSERT_EQ(::mkfifo((root / "fifo.md").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", root / "zero.md");
  std::filesystem::create_symlink("/dev/null", root / "null.md");
  write_text(root / "huge.md", "# Huge\n");
  std::filesystem::resize_file(root / "huge.md", 20u << 20);
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"folder.md", "Is a directory (os error 21)"},
      {"fifo.md", (root / "fifo.md").string() + " is not a regular file"},
      {"zero.md", "/dev/zero is not a regular file"},
      {"null.md", "/dev/null is not a regular file"},
      {"huge.md", (root / "huge.md").string() + " is too large to read (20971520 bytes, at most " +
                      std::to_string(cli::kNoteSizeLimit) + ")"},
  };
  for (const auto& display : with_and_without_display()) {
    for (const auto& c : cases) {
      auto outcome = launch_program(root.path(), root.path(), {"pdf", c.input, "-o", "out.pdf"}, display.env);
      EXPECT_EQ(outcome.status, 1) << c.input << " " << display.name();
      EXPECT_EQ(outcome.err, "fennowick pdf: " + c.message + "\n") << display.name();
      EXPECT_FALSE(std::filesystem::exists(root / "out.pdf")) << c.input;
    }
  }
}

TEST(PdfCommandLine, HelpNamesBothModesAndWithoutADisplayTheWindowsSaySoInOneLine) {
  TempFolder root;
  for (const auto& display : with_and_without_display()) {
    for (const char* flag : {"--help", "-h"}) {
      auto outcome = launch_program(root.path(), root.path(), {flag}, display.env);
      EXPECT_EQ(outcome.status, 0) << flag << " " << display.name();
      EXPECT_EQ(outcome.err, "");
      EXPECT_THAT(outcome.out, StartsWith("usage: fennowick [note.md | folder]...\n"));
      EXPECT_THAT(outcome.out, HasSubstr(std::string(cli::kUsage).substr(std::string_view("usage: ").size())));
    }
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"note.md"}}) {
    auto outcome = launch_program(root.path(), root.path(), args);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.err,
              "fennowick: the windows need a display and none could be opened; \"fennowick pdf\" runs without "
              "one\n");
  }
}

}  // namespace
