/*
 * Tests the size-capped log file by itself and then the whole logging service built on top.
 * CappedLogFile appends lines until the next one would pass the cap, then empties the file and
 * goes on in it, keeping no older copy. The service test installs a process-wide logger, sends
 * records from C++ and from a page, and compares what reaches the file with what reaches the page
 * sink.
 */
#include "platform/log_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "support/temp_folder.hpp"

namespace logging = fennowick_lib::platform::log;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using logging::CappedLogFile;
using testing::ElementsAre;

namespace {

constexpr std::size_t kCap = 40'000;

// Splits at line breaks. A final break adds no empty entry, empty lines in between are kept, and a
// last line without a break still counts: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(CappedLogFile, AppendsAfterTheLinesOfEarlierRuns) {
  TempFolder folder;
  auto path = folder / "Fennowick.log";
  write_text(path, "earlier run\n");
  {
    CappedLogFile file(path, kCap);
    // size() starts from what is already on disk, here 12 bytes. Each write adds the line plus one
    // byte for its break: 9 for "this run" and 1 for the empty line, 22 in all.
    EXPECT_EQ(file.size(), 12u);
    ASSERT_TRUE(file.write_line("this run"));
    ASSERT_TRUE(file.write_line(""));
    EXPECT_EQ(file.size(), 12u + 9u + 1u);
  }
  CappedLogFile reopened(path, kCap);
  ASSERT_TRUE(reopened.write_line("next run"));
  // The file is read while `reopened` is still open, so a line must have reached the file by the
  // time write_line returns.
  EXPECT_EQ(read_text(path), "earlier run\nthis run\n\nnext run\n");
}

TEST(CappedLogFile, CreatesAMissingFile) {
  TempFolder folder;
  auto path = folder / "Fennowick.log";
  CappedLogFile file(path, kCap);
  ASSERT_TRUE(file.write_line("first"));
  EXPECT_EQ(read_text(path), "first\n");
}

TEST(CappedLogFile, RestartsTheFileInsteadOfGrowingPastTheCap) {
  struct Case {
    std::size_t existing;
    std::size_t line_length;  // without its line break
    bool restarted;
  };
  // The file restarts when existing + line_length + 1 is greater than the cap. In the last row the
  // 50,001 bytes exceed the cap on their own, but an empty file has nothing to drop, so the line
  // is written whole.
  const Case cases[] = {
      {39'990, 20, true},                      // 40,011 bytes would be too long
      {39'990, 9, false},                      // exactly 40,000 bytes is still allowed
      {39'990, 10, true},                      // 40,001
      {39'999, 0, false},                      // an empty line is one byte: 40,000
      {39'999, 1, true},  {0, 50'000, false},  // an empty file takes any line
  };
  for (const auto& c : cases) {
    TempFolder folder;
    auto path = folder / "Fennowick.log";
    std::string earlier(c.existing, 'e');
    // back() on an empty string is undefined, so the row with no existing bytes skips this.
    if (c.existing > 0) earlier.back() = '\n';
    write_text(path, earlier);
    std::string line(c.line_length, 'n');

    CappedLogFile file(path, kCap);
    ASSERT_TRUE(file.write_line(line));
    std::string expected = c.restarted ? line + "\n" : earlier + line + "\n";
    std::string content = read_text(path);
    EXPECT_EQ(content.size(), expected.size()) << c.existing << " + " << c.line_length;
    // Comparing inside EXPECT_TRUE keeps a failure from printing tens of thousands of bytes; the
    // size check above gives the useful numbers.
    EXPECT_TRUE(content == expected) << c.existing << " + " << c.line_length;
    EXPECT_EQ(file.size(), expected.size());
    // Nothing older stays beside it.
    EXPECT_THAT(folder.names(), ElementsAre("Fennowick.log"));
  }
}

TEST(CappedLogFile, KeepsRestartingAsTheFileFillsAgain) {
  TempFolder folder;
  auto path = folder / "Fennowick.log";
  CappedLogFile file(path, 100);
  std::string line(29, 'x');  // 30 bytes with the break
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(file.write_line(line));
  // 3 lines fit in 100 bytes; the 4th and 7th started the file anew.
  EXPECT_EQ(read_text(path), line + "\n");
  // The count falls back with the file, from 90 to 30, and is not the 210 bytes written in total.
  EXPECT_EQ(file.size(), 30u);
}

TEST(CappedLogFile, AFileAtOrOverTheCapAtOpenStartsAnewAtOnce) {
  for (std::size_t existing : {kCap, kCap + 1, 3 * kCap}) {
    TempFolder folder;
    auto path = folder / "Fennowick.log";
    write_text(path, std::string(existing, 'o'));
    CappedLogFile file(path, kCap);
    // The file is emptied by the constructor, before any line is written. At exactly the cap not
    // even an empty line would fit, since its break takes one byte.
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << existing;
    EXPECT_EQ(file.size(), 0u);
    ASSERT_TRUE(file.write_line("fresh"));
    EXPECT_EQ(read_text(path), "fresh\n") << existing;
  }
  TempFolder folder;
  auto path = folder / "Fennowick.log";
  write_text(path, std::string(kCap - 1, 'o'));
  CappedLogFile kept(path, kCap);
  // One byte below the cap there is still room for an empty line, so opening leaves the file as it
  // was.
  EXPECT_EQ(std::filesystem::file_size(path), kCap - 1);
}

TEST(CappedLogFile, AFileThatCannotBeOpenedOnlyFailsItsWrites) {
  TempFolder folder;
  // The missing parent folder is neither created nor reported by an exception; the failure shows
  // up as false from write_line.
  CappedLogFile file(folder / "missing-folder" / "Fennowick.log", kCap);
  EXPECT_FALSE(file.write_line("lost"));
}

// The service as start-up installs it: level filter, formatter, file and page targets.
TEST(LogService, DropsRecordsBelowInfoEverywhereAndWritesTheRestToEachTarget) {
  TempFolder folder;
  // Neither "logs" nor "nested" exists yet. Unlike CappedLogFile alone, installing the service has
  // to create the folders above the file.
  auto path = folder / "logs" / "nested" / "Fennowick.log";
  logging::Config config;
  config.max_level = logging::Level::Info;
  config.to_stdout = false;
  config.file = path;
  // Joins level, target and message with bars, which lets the filters further down pick out page
  // records by "|webview".
  config.format = [](const logging::Record& record) {
    return std::string(logging::level_name(record.level)) + "|" + std::string(record.target) + "|" +
           std::string(record.message);
  };
  logging::install(std::move(config));
  struct Sink {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> lines;
  };
  // The callback holds its own share of the sink, so the sink lives for as long as the logger
  // keeps the callback.
  auto sink = std::make_shared<Sink>();
  logging::set_webview_sink([sink](const std::string& line, int level) {
    std::lock_guard lock(sink->mutex);
    sink->lines.emplace_back(line, level);
  });

  constexpr const char* target = "fennowick_test::log_filter";
  EXPECT_FALSE(logging::enabled(logging::Level::Debug));
  EXPECT_TRUE(logging::enabled(logging::Level::Info));
  logging::trace(target, "trace {}", 1);
  logging::debug(target, "debug {}", 2);
  logging::info(target, "info {}", 3);
  logging::warn(target, "warn {}", 4);
  logging::error(target, "error {}", 5);
  logging::write_from_page(logging::Level::Info, "", "from a page");
  logging::write_from_page(logging::Level::Warn, "app://page.js:3", "from a place");
  logging::write_from_page(logging::Level::Debug, "", "dropped too");

  // Other tests' timers may log into the same process-wide logger: keep only this test's lines.
  std::vector<std::string> in_file;
  for (const auto& line : lines_of(read_text(path))) {
    if (line.find(target) != std::string::npos || line.find("|webview") != std::string::npos) in_file.push_back(line);
  }
  EXPECT_THAT(in_file, ElementsAre("INFO|fennowick_test::log_filter|info 3", "WARN|fennowick_test::log_filter|warn 4",
                                   "ERROR|fennowick_test::log_filter|error 5", "INFO|webview|from a page",
                                   "WARN|webview:app://page.js:3|from a place"));
  std::vector<std::pair<std::string, int>> to_pages;
  {
    // Records from other threads may arrive while the list is read, so it is copied under the lock
    // and compared after the lock is released.
    std::lock_guard lock(sink->mutex);
    for (const auto& entry : sink->lines) {
      if (entry.first.find(target) != std::string::npos || entry.first.find("|webview") != std::string::npos) {
        to_pages.push_back(entry);
      }
    }
  }
  EXPECT_THAT(to_pages, ElementsAre(std::pair<std::string, int>{"INFO|fennowick_test::log_filter|info 3", 3},
                                    std::pair<std::string, int>{"WARN|fennowick_test::log_filter|warn 4", 4},
                                    std::pair<std::string, int>{"ERROR|fennowick_test::log_filter|error 5", 5},
                                    std::pair<std::string, int>{"INFO|webview|from a page", 3},
                                    std::pair<std::string, int>{"WARN|webview:app://page.js:3|from a place", 4}));
  // The logger outlives this test, so the sink is taken out again and records from later tests
  // don't reach it.
  logging::set_webview_sink(nullptr);
}

}  // namespace
