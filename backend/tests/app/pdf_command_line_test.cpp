// The exit statuses of `fennowick pdf …`, from the built executable: 2 for a request that is
// not understood, 1 for one that cannot be carried out. Neither opens a display or the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "features/print/cli.hpp"
#include "support/program_launch.hpp"
#include "support/temp_folder.hpp"

namespace cli = fennowick_lib::features::print::cli;
using fennowick_lib::test_support::launch_program;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::StartsWith;

namespace {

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

}  // namespace
