// `fennowick pdf` from the built executable on real notes: one continuous page of the paper's
// width (LC_PAPER=C.UTF-8 gives A4), the note's text in it, the margins and colours of each
// style, a broken image refused, and the private X server it starts without a display gone
// afterwards. The PDFs are read with poppler-utils.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/private_display.hpp"
#include "support/program_launch.hpp"
#include "support/temp_folder.hpp"

using fennowick_lib::test_support::launch_program;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::HasSubstr;

namespace {

constexpr double kA4WidthPt = 595.28;

std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, read);
  ::pclose(pipe);
  return out;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct PdfInfo {
  int pages = 0;
  double width = 0;
  double height = 0;
  std::string title;
};

PdfInfo pdf_info(const std::filesystem::path& pdf) {
  PdfInfo info;
  std::istringstream lines(run_tool("pdfinfo " + quoted(pdf) + " 2>&1"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str(), "Page size: %lf x %lf", &info.width, &info.height);
    if (line.rfind("Title:", 0) == 0) info.title = line.substr(line.find_first_not_of(' ', 6));
  }
  return info;
}

// The first page at 72 dpi, one pixel a point.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Raster rasterise(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
  run_tool("pdftoppm -r 72 -singlefile " + quoted(pdf) + " " + quoted(stem));
  std::ifstream in(stem.string() + ".ppm", std::ios::binary);
  Raster raster;
  std::string magic;
  int max = 0;
  in >> magic >> raster.width >> raster.height >> max;
  in.get();
  raster.rgb.resize(static_cast<std::size_t>(raster.width) * raster.height * 3);
  in.read(reinterpret_cast<char*>(raster.rgb.data()), static_cast<std::streamsize>(raster.rgb.size()));
  return raster;
}

// Where anything other than the page's own background is drawn: the first row and column, and
// the rows left blank under the last thing drawn.
struct ContentBox {
  int top = 0;
  int left = 0;
  int blank_below = 0;
};

ContentBox content_box(const Raster& raster) {
  auto background = raster.at(1, 1);
  int top = raster.height, left = raster.width, bottom = -1;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      auto pixel = raster.at(x, y);
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference += std::abs(pixel[c] - background[c]);
      if (difference > 60) {
        top = std::min(top, y);
        left = std::min(left, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  return {top, left, raster.height - 1 - bottom};
}

// Under the last line only the 20 mm margin (56.7 pt) and the page's 12 pt of room for rounding
// stay blank, with a few points for the descent and leading of that line.
constexpr int kMostBlankBelowPt = 80;

// A tag in the environment the program hands its private X server, to find that server again.
std::string unique_tag() {
  std::random_device random;
  return "FENNOWICK_PDF_TEST_TAG=" + std::to_string(random()) + std::to_string(random());
}

std::vector<int> processes_with(const std::string& tag) {
  std::vector<int> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = ::readdir(proc)) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::string environ = read_text(std::filesystem::path("/proc") / entry->d_name / "environ");
    if (environ.find(tag) != std::string::npos) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// Waits (a condition, bounded) until no process carries the tag.
bool gone_within(const std::string& tag, std::chrono::seconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!processes_with(tag).empty()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string tiny_png() {
  // 24 x 24 red pixels.
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x18, 0x00, 0x00, 0x00, 0x18, 0x08, 0x02, 0x00, 0x00, 0x00, 0x6f, 0x15, 0xaa, 0xaf, 0x00, 0x00, 0x00,
      0x1f, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x78, 0x26, 0x22, 0x42, 0x15, 0xc4, 0x30, 0x6a, 0xd0, 0xa8,
      0x41, 0xa3, 0x06, 0x8d, 0x1a, 0x34, 0x6a, 0xd0, 0xa8, 0x41, 0x03, 0x6f, 0x10, 0x00, 0x23, 0x47, 0x5f, 0x9f,
      0xa6, 0xea, 0xbd, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class PdfRun : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root / "docs" / "guide");
    std::filesystem::create_directories(root / "docs" / "images");
    write_text(root / "docs" / "images" / "dot.png", tiny_png());
  }

  // Runs `fennowick pdf` in the docs folder without a display; checks that its X server went.
  fennowick_lib::test_support::LaunchOutcome pdf(const std::vector<std::string>& args,
                                                 std::vector<std::string> settings = {}) {
    std::string tag = unique_tag();
    std::vector<std::string> all = {"pdf"};
    all.insert(all.end(), args.begin(), args.end());
    settings.insert(settings.end(), {"LC_PAPER=C.UTF-8", "LC_ALL=C.UTF-8", tag});
    auto outcome = launch_program(root.path(), root / "docs", all, settings);
    EXPECT_TRUE(gone_within(tag, std::chrono::seconds(10))) << "the run left a process behind";
    return outcome;
  }

  TempFolder root;
};

TEST_F(PdfRun, AShortNoteBecomesOnePageOfThePapersWidthInEitherStyle) {
  write_text(root / "docs" / "guide" / "short.md",
             "# Quarterly notes\n\nThe *plan* for `spring`.\n\n| Item | Cost |\n|---|---|\n| Paper | 12 |\n\n"
             "![dot](../images/dot.png)\n\nSigned off.\n");
  struct Case {
    std::string style;
    bool painted;  // the theme's background on the page
    bool marks;    // the bench's breakdown asked for: the page's marks said, and nothing else
  };
  for (const Case& c : {Case{"screen", true, false}, Case{"print", false, true}}) {
    auto output = root / "docs" / (c.style + ".pdf");
    auto outcome = pdf({"guide/short.md", "-o", c.style + ".pdf", "--style", c.style},
                       c.marks ? std::vector<std::string>{"FENNOWICK_PDF_MARKS=1"} : std::vector<std::string>{});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    if (c.marks) {
      EXPECT_THAT(outcome.err, testing::MatchesRegex("fennowick pdf: marks \\{\"origin_ms\":[0-9]+,\"marks\":\\[.*"
                                                     "\\[\"mounted\",[0-9]+\\].*\\[\"measured\",[0-9]+\\]\\]\\}\n"));
    } else {
      EXPECT_EQ(outcome.err, "");
    }
    auto info = pdf_info(output);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.width, kA4WidthPt, 1.0);
    EXPECT_LT(info.height, 842) << "a short note is shorter than the paper";
    EXPECT_EQ(info.title, "Quarterly notes") << "the note's first heading, not its path";
    std::string text = run_tool("pdftotext " + quoted(output) + " -");
    EXPECT_THAT(text, HasSubstr("Quarterly notes"));
    EXPECT_THAT(text, HasSubstr("spring"));
    EXPECT_THAT(text, HasSubstr("Paper"));

    auto raster = rasterise(output, root / c.style);
    auto corner = raster.at(1, 1);
    bool white = corner[0] == 255 && corner[1] == 255 && corner[2] == 255;
    EXPECT_EQ(!white, c.painted) << c.style << " corner " << corner[0] << "," << corner[1] << "," << corner[2];
    // Nothing is drawn in the 20 mm margins (56.7 pt; glyphs start a little inside).
    auto [top, left, blank_below] = content_box(raster);
    EXPECT_GE(top, 55) << c.style;
    EXPECT_GE(left, 55) << c.style;
    EXPECT_LT(left, 80) << c.style;
    EXPECT_GE(blank_below, 55) << c.style;
    EXPECT_LE(blank_below, kMostBlankBelowPt) << c.style << ": blank space under the note";
    // The image above the note's folder is there: red inside the text column.
    bool red = false;
    for (int y = top; y < raster.height && !red; ++y) {
      for (int x = left; x < raster.width - 56 && !red; ++x) {
        auto pixel = raster.at(x, y);
        red = pixel[0] > 200 && pixel[1] < 80 && pixel[2] < 80;
      }
    }
    EXPECT_TRUE(red) << c.style << ": the image did not print";
  }
}

TEST_F(PdfRun, ALongNoteWithCodeTablesAndImagesStaysOnOneContinuousPage) {
  std::string markdown = "# Handbook\n\n";
  for (int section = 1; section <= 40; ++section) {
    markdown += "## Section " + std::to_string(section) + "\n\n";
    markdown += "A paragraph of ordinary prose that wraps across the column of the page, section " +
                std::to_string(section) + ".\n\n";
    markdown += "```cpp\nint value_" + std::to_string(section) + " = compute(" + std::to_string(section) +
                ");\nreturn value_" + std::to_string(section) + ";\n```\n\n";
    markdown +=
        "| key | value |\n|---|---|\n| k" + std::to_string(section) + " | v" + std::to_string(section) + " |\n\n";
    if (section % 10 == 0) markdown += "![dot](../images/dot.png)\n\n";
  }
  markdown += "The last line of the handbook.\n";
  write_text(root / "docs" / "guide" / "long.md", markdown);

  auto outcome = pdf({"guide/long.md", "-o", "long.pdf"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  auto info = pdf_info(root / "docs" / "long.pdf");
  EXPECT_EQ(info.pages, 1);
  EXPECT_NEAR(info.width, kA4WidthPt, 1.0);
  EXPECT_GT(info.height, 3 * 842) << "the whole handbook is on the one page";
  auto box = content_box(rasterise(root / "docs" / "long.pdf", root / "long"));
  EXPECT_GE(box.blank_below, 55);
  EXPECT_LE(box.blank_below, kMostBlankBelowPt) << "blank space under the handbook";
  std::string text = run_tool("pdftotext " + quoted(root / "docs" / "long.pdf") + " -");
  for (const char* expected :
       {"Handbook", "Section 1", "value_17", "k29", "Section 40", "The last line of the handbook."}) {
    EXPECT_THAT(text, HasSubstr(expected));
  }
}

TEST_F(PdfRun, WhatTheEditorDrawsToEditANoteIsNotPrintedInEitherStyle) {
  // The front matter goes, so the sized table leads the page: its width reset, drawn above it,
  // would show in the top margin.
  write_text(root / "docs" / "guide" / "controls.md",
             "---\ntitle: Harbour timetable\n---\n\n"
             "<!-- fennowick:column-widths 160 320 -->\n| Pier | Boats |\n|---|---|\n| North | 4 |\n\n"
             "```python\ndef ferries():\n    return \"hourly\"\n```\n\n"
             "![1.00](../images/dot.png \"The north pier\")\n\n![1.00](../images/dot.png)\n\n"
             "<div>Rendered harbour markup</div>\n\n<div></div>\n\nSigned at the quay.\n");
  for (const std::string style : {"screen", "print"}) {
    auto output = root / "docs" / ("controls-" + style + ".pdf");
    auto outcome = pdf({"guide/controls.md", "-o", output.filename().string(), "--style", style});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(pdf_info(output).pages, 1);
    std::string text = run_tool("pdftotext " + quoted(output) + " -");
    for (const char* content : {"North", "def ferries():", "\"hourly\"", "The north pier", "Rendered harbour markup",
                                "Signed at the quay."}) {
      EXPECT_THAT(text, HasSubstr(content)) << style;
    }
    // The front matter with its header, the language of the code, the HTML badge and an empty
    // block's markup, the image buttons and an empty caption's placeholder.
    for (const char* control : {"Harbour timetable", "title:", "YAML", "ront matter", "RONT MATTER", "python", "HTML",
                                "<div>", "Image caption", "\xF0\x9F\x92\xAC", "\xF0\x9F\x93\x82"}) {
      EXPECT_THAT(text, testing::Not(HasSubstr(control))) << style << ":\n" << text;
    }
    auto [top, left, blank_below] = content_box(rasterise(output, root / ("controls-" + style)));
    EXPECT_GE(top, 55) << style << ": something is drawn above the note";
    EXPECT_GE(left, 55) << style;
    EXPECT_LE(blank_below, kMostBlankBelowPt) << style;
  }
}

// Pixels drawn in a hue (not grey): highlighted code tokens; the rest of a printed note is grey
// text on white.
int coloured_pixels(const Raster& raster) {
  int count = 0;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      auto [r, g, b] = raster.at(x, y);
      if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++count;
    }
  }
  return count;
}

// The page draws each code block with the grammar its language names, which it loads for the
// note before printing; a language it has no grammar for prints plain.
TEST_F(PdfRun, CodeIsPrintedHighlightedInEveryLanguageTheNoteNames) {
  struct Case {
    std::string name;
    std::string markdown;
    bool highlighted;
  };
  const std::string python = "def ferries(count):\n    return \"hourly\" if count > 2 else None\n";
  for (const Case& c : {
           Case{"alias-in-a-list", "- Times:\n\n  ~~~py\n  def ferries(count):\n      return None\n  ~~~\n", true},
           Case{"unknown", "Ferries:\n\n```harbourscript\n" + python + "```\n", false},
       }) {
    write_text(root / "docs" / "guide" / (c.name + ".md"), c.markdown);
    auto outcome = pdf({"guide/" + c.name + ".md", "-o", c.name + ".pdf", "--style", "print"});
    ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
    int coloured = coloured_pixels(rasterise(root / "docs" / (c.name + ".pdf"), root / c.name));
    if (c.highlighted) {
      EXPECT_GT(coloured, 20) << c.name << ": the code is printed without its highlighting";
    } else {
      EXPECT_LT(coloured, 5) << c.name;
    }
  }
}

// Remote images are never loaded by the page (its content policy refuses them): they are left
// out, each said on a line of its own, and the local image beside them still prints.
TEST_F(PdfRun, RemoteImagesAreLeftOutAndSaidWhileALocalImagePrints) {
  write_text(root / "docs" / "guide" / "badges.md",
             "Status of the harbour project.\n\n"
             "[![build](https://img.shields.io/badge/build-passing-green.svg)](https://example.org) "
             "![coverage](https://img.shields.io/badge/coverage-90-blue.svg)\n\n"
             "![](https://example.org/logo.png)\n\n"
             "![dot](../images/dot.png)\n\nSigned at the quay.\n");
  auto outcome = pdf({"guide/badges.md", "-o", "badges.pdf"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err,
            "fennowick pdf: left out remote image https://img.shields.io/badge/build-passing-green.svg\n"
            "fennowick pdf: left out remote image https://img.shields.io/badge/coverage-90-blue.svg\n"
            "fennowick pdf: left out remote image https://example.org/logo.png\n");
  auto info = pdf_info(root / "docs" / "badges.pdf");
  EXPECT_EQ(info.pages, 1);
  EXPECT_EQ(info.title, "badges") << "without a heading, the file name without its extension";
  std::string text = run_tool("pdftotext " + quoted(root / "docs" / "badges.pdf") + " -");
  for (const char* expected : {"Status of the harbour project.", "build", "coverage", "Signed at the quay."}) {
    EXPECT_THAT(text, HasSubstr(expected));
  }
  auto raster = rasterise(root / "docs" / "badges.pdf", root / "badges");
  bool red = false;
  for (int y = 0; y < raster.height && !red; ++y) {
    for (int x = 0; x < raster.width && !red; ++x) {
      auto pixel = raster.at(x, y);
      red = pixel[0] > 200 && pixel[1] < 80 && pixel[2] < 80;
    }
  }
  EXPECT_TRUE(red) << "the local image did not print";
  EXPECT_LE(content_box(raster).blank_below, kMostBlankBelowPt);
}

TEST_F(PdfRun, ABrokenImageFailsTheRunAndWritesNothing) {
  write_text(root / "docs" / "guide" / "broken.md", "# Broken\n\n![gone](missing.png)\n");
  write_text(root / "docs" / "broken.pdf", "an older export");
  auto outcome = pdf({"guide/broken.md", "-o", "broken.pdf"});
  EXPECT_EQ(outcome.status, 1);
  // A lone image is an image block: its view marks the failed load, which the render page reads.
  EXPECT_EQ(outcome.err, "fennowick pdf: PDF image asset failed to load\nfennowick pdf: export failed or timed out\n");
  EXPECT_EQ(read_text(root / "docs" / "broken.pdf"), "an older export");
}

// The destination's own error ends the run: it is said before the run's last line.
TEST_F(PdfRun, ADestinationThatCannotBeWrittenIsNamedWithTheSystemsReason) {
  write_text(root / "docs" / "guide" / "short.md", "# Short\n");
  auto outcome = pdf({"guide/short.md", "-o", "/sys/short.pdf"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "fennowick pdf: cannot write /sys/short.pdf: Permission denied (os error 13)\n"
            "fennowick pdf: export failed or timed out\n");
  EXPECT_FALSE(std::filesystem::exists("/sys/short.pdf"));
}

TEST_F(PdfRun, WithoutADisplayOrXvfbTheRunSaysWhatIsMissing) {
  write_text(root / "docs" / "guide" / "short.md", "# Short\n");
  // Only what the launch itself needs on the PATH.
  std::filesystem::create_directories(root / "bin");
  std::filesystem::create_symlink("/usr/bin/timeout", root / "bin" / "timeout");
  auto outcome = launch_program(root.path(), root / "docs", {"pdf", "guide/short.md", "-o", "short.pdf"},
                                {"PATH=" + (root / "bin").string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "fennowick pdf: no display is set and Xvfb was not found to render without one (install the xvfb "
            "package)\n");
  EXPECT_FALSE(std::filesystem::exists(root / "docs" / "short.pdf"));
}

// A desktop or CI display without a session bus: GTK and WebKit would start one on demand.
TEST_F(PdfRun, OnAnExistingDisplayWithoutASessionBusTheRunWritesOnePageAndLeavesNothingBehind) {
  write_text(root / "docs" / "guide" / "desk.md", "# On a desktop\n\nA display, but no session bus.\n");
  auto display = fennowick_lib::app::PrivateDisplay::start();
  ASSERT_TRUE(display.ok()) << display.error();
  std::string display_name = display->display();
  const char* cookie = std::getenv("XAUTHORITY");
  std::string xauthority = cookie == nullptr ? "" : cookie;
  ::unsetenv("DISPLAY");
  ::unsetenv("XAUTHORITY");
  std::string tag = unique_tag();
  auto outcome = launch_program(
      root.path(), root / "docs", {"pdf", "guide/desk.md", "-o", "desk.pdf"},
      {"LC_PAPER=C.UTF-8", "LC_ALL=C.UTF-8", "DISPLAY=" + display_name, "XAUTHORITY=" + xauthority, tag});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(pdf_info(root / "docs" / "desk.pdf").pages, 1);
  EXPECT_TRUE(gone_within(tag, std::chrono::seconds(10))) << "the run left a process behind";
  display->stop();
}

}  // namespace
