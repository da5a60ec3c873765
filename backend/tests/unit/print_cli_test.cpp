/*
 * Exercises the command line road of PDF printing in two stages. cli::parse turns bare arguments
 * into one of three outcomes without needing any of the named files, and cli::load_job then takes
 * a request and a current folder, resolves both paths on disk and reads the input. The parse tests
 * compare outcomes as text, while the load tests run in a fresh folder that the fixture creates
 * and removes. Error texts are compared in full, so a changed message fails here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "features/print/cli.hpp"

namespace cli = fennowick_lib::features::print::cli;
namespace fs = std::filesystem;
using cli::PdfStyle;
using fennowick_lib::base::json::Json;

namespace {

// Copied into std::string so that the expected texts in the table can be joined with +.
const std::string kUsage(cli::kUsage);
const std::string kExtension(cli::kNeedsPdfExtension);

// Flattens the three alternatives into one line of text, so that a single string column in the
// table can cover them. NotPdfMode and UsageError are ruled out first; std::get would throw if
// some further alternative were ever added to the variant.
std::string describe_outcome(const cli::ParseOutcome& outcome) {
  if (std::holds_alternative<cli::NotPdfMode>(outcome)) return "gui";
  if (auto* error = std::get_if<cli::UsageError>(&outcome)) return "error: " + error->message;
  const auto& request = std::get<cli::PdfRequest>(outcome);
  return "pdf " + request.input_path + " -> " + request.output_path + " as " +
         std::string(cli::style_name(request.style));
}

// The brackets keep empty arguments and spaces visible in a failure message: {"pdf", ""} prints as
// [pdf][].
std::string joined_args(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) out += "[" + arg + "]";
  return out;
}

}  // namespace

TEST(PrintCliParse, DecidesModeAndChecksArguments) {
  struct Case {
    std::vector<std::string> args;
    // Written in the form that describe_outcome returns: "gui", "error: ..." or "pdf in -> out as
    // style".
    std::string expected;
  };
  // The error text shows how far parsing got. In {"pdf", "note.md", "-o", "--"} the "--" is taken
  // as the output, so the walk succeeds and the extension check refuses it. In {"pdf", "--",
  // "-dash.md", "-o", "out.pdf"} three positionals follow the "--" and no output is set, so the
  // usage text comes back. Among the names, ".pdf" is a stem without an extension, while "..pdf"
  // is the stem "." with the extension ".pdf".
  const Case cases[] = {
      // Not PDF mode: only an exact first "pdf" counts.
      {{}, "gui"},
      {{"note.md"}, "gui"},
      {{"PDF", "note.md", "-o", "out.pdf"}, "gui"},
      {{"--", "pdf", "note.md", "-o", "out.pdf"}, "gui"},
      // Style.
      {{"pdf", "note.md", "-o", "out.pdf"}, "pdf note.md -> out.pdf as screen"},
      {{"pdf", "note.md", "--style", "print", "-o", "out.pdf"}, "pdf note.md -> out.pdf as print"},
      {{"pdf", "-o", "out.pdf", "--style", "screen", "note.md"}, "pdf note.md -> out.pdf as screen"},
      {{"pdf", "note.md", "--style", "Print", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "note.md", "--style", "pdf", "-o", "out.pdf"}, "error: " + kUsage},
      // "--" ends the options, after it even "-o" and "--" are positional.
      {{"pdf", "--", "-dash.md", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "-o", "out.pdf", "--", "-dash.md"}, "pdf -dash.md -> out.pdf as screen"},
      {{"pdf", "-o", "out.pdf", "--", "--"}, "pdf -- -> out.pdf as screen"},
      {{"pdf", "-o", "out.pdf", "--", ""}, "error: " + kUsage},
      // An option's value is taken as it is, even when it looks like an option.
      {{"pdf", "note.md", "-o", "-out.pdf"}, "pdf note.md -> -out.pdf as screen"},
      {{"pdf", "note.md", "-o", "--"}, "error: " + kExtension},
      // Repeated, missing and empty option values.
      {{"pdf", "note.md", "-o", "a.pdf", "-o", "b.pdf"}, "error: " + kUsage},
      {{"pdf", "note.md", "-o"}, "error: " + kUsage},
      {{"pdf", "note.md", "-o", "", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "note.md", "-o", "out.pdf", "--style", "print", "--style", "print"}, "error: " + kUsage},
      {{"pdf", "note.md", "-o", "out.pdf", "--style"}, "error: " + kUsage},
      {{"pdf", "note.md", "-o", "out.pdf", "--style", ""}, "error: " + kUsage},
      // Unknown options and surplus or missing positionals.
      {{"pdf", "-", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "note.md", "-x", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "note.md", "--style=print", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "-\xff", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "a.md", "b.md", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf", "", "-o", "out.pdf"}, "error: " + kUsage},
      {{"pdf"}, "error: " + kUsage},
      {{"pdf", "note.md"}, "error: " + kUsage},
      {{"pdf", "-o", "out.pdf"}, "error: " + kUsage},
      // The argument walk comes before the extension check.
      {{"pdf", "note.md", "-o", "out.txt", "-x"}, "error: " + kUsage},
      // Extension of the output's file name.
      {{"pdf", "note.md", "-o", "OUT.PDF"}, "pdf note.md -> OUT.PDF as screen"},
      {{"pdf", "note.md", "-o", "dir/out.Pdf"}, "pdf note.md -> dir/out.Pdf as screen"},
      {{"pdf", "note.md", "-o", "out.pdf/"}, "pdf note.md -> out.pdf/ as screen"},
      {{"pdf", "note.md", "-o", "..pdf"}, "pdf note.md -> ..pdf as screen"},
      {{"pdf", "note.md", "-o", "out.txt"}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", ".pdf"}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", "dir/.pdf"}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", "out"}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", "out."}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", "out.pdfx"}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", "dir.pdf/.."}, "error: " + kExtension},
      {{"pdf", "note.md", "-o", "/"}, "error: " + kExtension},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_outcome(cli::parse(c.args)), c.expected) << joined_args(c.args);
  }
}

// Paths pass through parse byte for byte, even where they are not UTF-8. Refusing such paths is
// left to load_job, which has its own messages for it.
TEST(PrintCliParse, KeepsPathBytesThatAreNotUtf8) {
  auto outcome = cli::parse({"pdf", "n\xffote.md", "-o", "\xfe\xfe.pdf", "--style", "print"});
  ASSERT_TRUE(std::holds_alternative<cli::PdfRequest>(outcome)) << describe_outcome(outcome);
  EXPECT_EQ(std::get<cli::PdfRequest>(outcome), (cli::PdfRequest{"n\xffote.md", "\xfe\xfe.pdf", PdfStyle::Print}));

  // A style is a word, not bytes to be repaired.
  EXPECT_EQ(describe_outcome(cli::parse({"pdf", "note.md", "-o", "out.pdf", "--style", "print\xff"})),
            "error: " + kUsage);
}

TEST(PrintCliJob, WritesItsJsonInFieldOrder) {
  cli::PdfJob job{"# Title\n\n\"quoted\" \xc3\xa9\n", "/notes/note.md", "/out/note.pdf", PdfStyle::Print};
  // The whole text is compared, so field order counts as well as content. Quotes and newlines are
  // escaped, while the two bytes of the accented letter pass through unchanged.
  EXPECT_EQ(Json(job).dump(),
            "{\"markdown\":\"# Title\\n\\n\\\"quoted\\\" \xc3\xa9\\n\",\"path\":\"/notes/note.md\","
            "\"output_path\":\"/out/note.pdf\",\"style\":\"print\"}");
  EXPECT_EQ(Json(PdfStyle::Screen).dump(), "\"screen\"");
}

// Gives each test its own empty folder, which load_job receives as the current folder. Files are
// made through write, and expected absolute paths come from at.
class PrintCliLoadJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
    // afterwards pattern holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "fennowick-cli-XXXXXX").native();
    // A fatal failure here skips the test body, but TearDown still runs, then with an empty root_.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Canonical, so expectations hold when the temporary folder is reached through a link.
    root_ = fs::canonical(pattern);
  }
  void TearDown() override {
    // The error code overload does not throw on a file system error, so a failed removal cannot
    // hide the result of the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Creates the parent folders too, so "notes/note.md" works in an empty root.
  fs::path write(const std::string& relative, const std::string& content) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes as given. The temporary stream is closed at the end of this
    // statement, so the content is on disk before load_job reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string at(const std::string& relative) const { return (root_ / relative).native(); }

  // A job accepted by mistake comes back as "ok: ..." with both paths. The comparison then fails
  // with a useful text, and error() is not asked of a success.
  static std::string error_of(const fennowick_lib::base::Result<cli::PdfJob>& result) {
    return result.ok() ? "ok: " + result->path + " -> " + result->output_path : result.error();
  }

  // Set by SetUp to the canonical folder. The expected paths are built from it by joining text, so
  // it must hold no links itself.
  fs::path root_;
};

TEST_F(PrintCliLoadJob, ResolvesRelativeAndAbsolutePaths) {
  write("notes/note.md", "# Note\n");
  // "out//sub/../note.pdf" passes through out/sub, and the output's folder has to exist before it
  // can be resolved.
  fs::create_directories(root_ / "out/sub");

  auto relative = cli::load_job({"notes/../notes/./note.md", "out//sub/../note.pdf", PdfStyle::Print}, root_);
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_EQ(*relative, (cli::PdfJob{"# Note\n", at("notes/note.md"), at("out/note.pdf"), PdfStyle::Print}));

  // Absolute paths ignore the current folder.
  auto absolute = cli::load_job({at("notes/note.md"), at("out/x.pdf"), PdfStyle::Screen}, "/");
  ASSERT_TRUE(absolute.ok()) << absolute.error();
  EXPECT_EQ(absolute->path, at("notes/note.md"));
  EXPECT_EQ(absolute->output_path, at("out/x.pdf"));
  EXPECT_EQ(absolute->style, PdfStyle::Screen);

  // The output folder is resolved through links; the file name is kept as given.
  fs::create_symlink(root_ / "out", root_ / "link");
  // Three things happen to "link/Name.PDF/": the link becomes out, the trailing slash goes, and
  // the capitals of the name stay. The file itself need not exist.
  auto linked = cli::load_job({"notes/note.md", "link/Name.PDF/", PdfStyle::Screen}, root_);
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(linked->output_path, at("out/Name.PDF"));
}

TEST_F(PrintCliLoadJob, ReadsTheWholeInput) {
  std::string big;
  // Stops with the first line that brings the text to at least 300 * 1024 = 307200 bytes. The
  // numbered lines make a lost or repeated block show up in the comparison, and their three-byte
  // character can fall across the edge of a read.
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i) + " \xe2\x94\x80\n";
  // The length 10 is needed because the text holds a zero byte. Without it the string would end
  // after "nul", and the test would not show that reading goes on past a zero.
  big += std::string("nul\0inside", 10);
  write("big.md", big);
  auto job = cli::load_job({"big.md", "big.pdf", PdfStyle::Screen}, root_);
  ASSERT_TRUE(job.ok()) << job.error();
  EXPECT_EQ(job->markdown, big);
}

TEST_F(PrintCliLoadJob, ReportsTheSystemErrorForMissingPaths) {
  write("note.md", "x");
  const std::string missing = "No such file or directory (os error 2)";
  EXPECT_EQ(error_of(cli::load_job({"absent.md", "out.pdf", PdfStyle::Screen}, root_)), missing);
  EXPECT_EQ(error_of(cli::load_job({"note.md", "absent/out.pdf", PdfStyle::Screen}, root_)), missing);
  // The input is checked first.
  EXPECT_EQ(error_of(cli::load_job({"absent.md", "absent/out.pdf", PdfStyle::Screen}, root_)), missing);
  // A folder exists, so it passes as a path and fails with its own system error, 21 instead of 2.
  fs::create_directories(root_ / "folder.md");
  EXPECT_EQ(error_of(cli::load_job({"folder.md", "out.pdf", PdfStyle::Screen}, root_)), "Is a directory (os error 21)");
}

TEST_F(PrintCliLoadJob, RefusesOutputsWithoutParentOrName) {
  write("note.md", "x");
  // The root folder exists, yet nothing lies above it to serve as the output's folder.
  EXPECT_EQ(error_of(cli::load_job({"note.md", "/", PdfStyle::Screen}, root_)), "output has no parent");
  // The folder must exist before the name is looked at.
  EXPECT_EQ(error_of(cli::load_job({"note.md", "out.pdf/..", PdfStyle::Screen}, root_)),
            "No such file or directory (os error 2)");
  // With sub in place the folder part of "sub/.." resolves, so the check goes on to the last part,
  // and ".." is not a file name.
  fs::create_directories(root_ / "sub");
  EXPECT_EQ(error_of(cli::load_job({"note.md", "sub/..", PdfStyle::Screen}, root_)), "output has no file name");
}

TEST_F(PrintCliLoadJob, RefusesTheInputAsOutput) {
  write("note.md", "x");
  // Only the folder matters here: "sub/.." can be resolved on disk only if sub exists.
  write("sub/keep", "");
  const std::string same = "input and output must be different files";
  EXPECT_EQ(error_of(cli::load_job({"note.md", "note.md", PdfStyle::Screen}, root_)), same);
  EXPECT_EQ(error_of(cli::load_job({"note.md", "sub/../note.md", PdfStyle::Screen}, root_)), same);
  // The current folder is "/" here, so the two paths must be recognised as the same file from
  // their absolute forms.
  EXPECT_EQ(error_of(cli::load_job({at("note.md"), at("sub/../note.md"), PdfStyle::Screen}, "/")), same);

  // The names now differ and only the target is shared, so comparing path texts would not be
  // enough.
  fs::create_symlink(root_ / "note.md", root_ / "out.pdf");
  EXPECT_EQ(error_of(cli::load_job({"note.md", "out.pdf", PdfStyle::Screen}, root_)), same);
  // A relative target counts from the folder of the link, so sub/chain.pdf leads to out.pdf in the
  // root and from there to note.md. Both steps have to be followed.
  fs::create_symlink("../out.pdf", root_ / "sub/chain.pdf");
  EXPECT_EQ(error_of(cli::load_job({"note.md", "sub/chain.pdf", PdfStyle::Screen}, root_)), same);
  // The input reached through a link is still the input.
  EXPECT_EQ(error_of(cli::load_job({"out.pdf", "note.md", PdfStyle::Screen}, root_)), same);
}

TEST_F(PrintCliLoadJob, AcceptsOtherOutputsBesideTheInput) {
  write("note.md", "x");
  // The output's name begins with the whole input name, which must not make the two count as one
  // file.
  auto fresh = cli::load_job({"note.md", "note.md.pdf", PdfStyle::Screen}, root_);
  EXPECT_EQ(error_of(fresh), "ok: " + at("note.md") + " -> " + at("note.md.pdf"));

  // An existing output that is another file is overwritten later, not refused.
  write("note.md.pdf", "%PDF-old");
  EXPECT_EQ(error_of(cli::load_job({"note.md", "note.md.pdf", PdfStyle::Screen}, root_)),
            "ok: " + at("note.md") + " -> " + at("note.md.pdf"));

  // A dangling link does not exist yet, so it is not the input.
  fs::create_symlink(root_ / "nowhere.pdf", root_ / "dangling.pdf");
  // The job keeps the name of the link itself and does not replace it with nowhere.pdf.
  EXPECT_EQ(error_of(cli::load_job({"note.md", "dangling.pdf", PdfStyle::Screen}, root_)),
            "ok: " + at("note.md") + " -> " + at("dangling.pdf"));
}

TEST_F(PrintCliLoadJob, RequiresUtf8ContentAndPaths) {
  // A lone 0xe9 is an accented letter in Latin-1, but in UTF-8 it opens a longer sequence that the
  // newline cannot continue.
  write("latin1.md", "caf\xe9\n");
  EXPECT_EQ(error_of(cli::load_job({"latin1.md", "out.pdf", PdfStyle::Screen}, root_)),
            "stream did not contain valid UTF-8");

  // The file is really there and its content is plain, so only the bytes of its name can be the
  // reason for the refusal.
  write("n\xffote.md", "x");
  EXPECT_EQ(error_of(cli::load_job({"n\xffote.md", "out.pdf", PdfStyle::Screen}, root_)), "input path is not UTF-8");

  write("note.md", "x");
  EXPECT_EQ(error_of(cli::load_job({"note.md", "\xfe.pdf", PdfStyle::Screen}, root_)), "output path is not UTF-8");
  // The bad byte now sits in the folder and not in the file name, so the check has to cover the
  // whole resolved output path.
  fs::create_directories(root_ / "d\xfe");
  EXPECT_EQ(error_of(cli::load_job({"note.md", "d\xfe/out.pdf", PdfStyle::Screen}, root_)), "output path is not UTF-8");
}
