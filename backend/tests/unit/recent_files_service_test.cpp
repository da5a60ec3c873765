/*
 * Runs the recent files commands against a real file in a temporary folder and checks what they
 * return, what they leave on disk and what they log. Each command is waited for before its result
 * is read. A change reads the stored list, alters it and writes it back, so the tests look at both
 * the returned list and the file. Content that does not parse is moved aside, while a path that
 * cannot be read as a regular file is reported and left in place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "features/recent_files/service.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace recent_service = fennowick_lib::features::recent_files::service;
namespace fs = std::filesystem;
using fennowick_lib::features::recent_files::store::RecentFileEntry;
using fennowick_lib::features::recent_files::store::RecentFiles;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// Log lines are filtered by this target, so it has to match the one the service logs under.
constexpr const char* kRecentFilesTarget = "fennowick_lib::features::recent_files::service";

// Gives each test its own data folder. The application folder is created up front so that a test
// can place a file there before any command runs.
class RecentFilesFile : public testing::Test {
 protected:
  void SetUp() override {
    app.set_app_data_dir(tmp / "data");
    fs::create_directories(folder());
  }
  fs::path folder() const { return tmp / "data" / "fennowick"; }
  fs::path file() const { return folder() / "recent_files.json"; }
  // The names in the application folder besides the list itself.
  std::vector<std::string> set_aside() const {
    std::vector<std::string> names;
    for (const auto& name : TempFolder::names_in(folder())) {
      if (name != "recent_files.json") names.push_back(name);
    }
    return names;
  }
  // Records an entry and returns the new list. It returns a value, so it cannot use the fatal
  // `ASSERT` macros; a failure is noted and an empty list returned instead.
  RecentFiles record(std::string path, std::string title, std::int64_t at) {
    auto list = recent_service::record_recent_file(app, RecentFileEntry{std::move(path), std::move(title), at}).wait();
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    return list.ok() ? std::move(list).value() : RecentFiles{};
  }

  TempFolder tmp;
  FakeApp app;
};

}  // namespace

TEST_F(RecentFilesFile, IsWrittenPrettyInListOrderByteForByte) {
  EXPECT_TRUE(recent_service::list_recent_files(app).wait()->empty()) << "a missing file is an empty list";
  record("/v/Notes/Plan.md", "", 100);
  record("/v/caf\u00e9 \"quoted\"\\x.md", "Caf\u00e9", 200);
  // The later visit comes first although it was recorded second. The empty title of `Plan.md` was
  // filled in from its file name before writing, `é` is stored as UTF-8 and not as an escape, and
  // no newline follows the closing bracket.
  EXPECT_EQ(read_text(file()),
            "[\n"
            "  {\n"
            "    \"path\": \"/v/caf\u00e9 \\\"quoted\\\"\\\\x.md\",\n"
            "    \"title\": \"Caf\u00e9\",\n"
            "    \"last_visited_at\": 200\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/v/Notes/Plan.md\",\n"
            "    \"title\": \"Plan\",\n"
            "    \"last_visited_at\": 100\n"
            "  }\n"
            "]");
  auto listed = recent_service::list_recent_files(app).wait();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->at(0).path, "/v/caf\u00e9 \"quoted\"\\x.md");
  // Both entries lie below `/v`, so the list becomes empty, but the file stays and holds an empty
  // array.
  ASSERT_TRUE(recent_service::forget_recent_files(app, "/v").wait().ok());
  EXPECT_EQ(read_text(file()), "[]");
  EXPECT_TRUE(set_aside().empty()) << "no temporary file is left behind";
}

TEST_F(RecentFilesFile, RenamesAndForgetsThroughTheFile) {
  record("/v/old/a.md", "", 1);
  record("/v/old/b.md", "Bee", 2);
  auto renamed = recent_service::rename_recent_files(app, "/v/old", "/v/new").wait();
  ASSERT_TRUE(renamed.ok());
  // `Bee` is a title of its own and survives the move, while `a` is still what the file name
  // gives. The order by time is unchanged.
  EXPECT_EQ(*renamed, (RecentFiles{{"/v/new/b.md", "Bee", 2}, {"/v/new/a.md", "a", 1}}));
  auto forgotten = recent_service::forget_recent_files(app, "/v/new/b.md").wait();
  ASSERT_TRUE(forgotten.ok());
  EXPECT_EQ(*forgotten, (RecentFiles{{"/v/new/a.md", "a", 1}}));
  EXPECT_EQ(*recent_service::list_recent_files(app).wait(), *forgotten);
}

TEST_F(RecentFilesFile, AHandEditedListIsListedAsItIsUntilTheNextChange) {
  std::string text = "[";
  // Times run from 0 to 299, so the list is oldest first and longer than the 200 entries a change
  // keeps. Listing neither sorts nor cuts it.
  for (int i = 0; i < 300; ++i) {
    text += (i ? "," : "") + std::string(R"({"path":"/v/)") + std::to_string(i) +
            R"(.md","title":"t","last_visited_at":)" + std::to_string(i) + "}";
  }
  write_text(file(), text + "]\n");
  auto listed = recent_service::list_recent_files(app).wait();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 300u);
  EXPECT_EQ(listed->front().path, "/v/0.md");
  auto after = record("/v/new.md", "", 1000);
  ASSERT_EQ(after.size(), 200u);
  EXPECT_EQ(after.front().path, "/v/new.md");
  // The new entry takes one of the 200 places and the 199 newest old ones follow, from 299 down to
  // 101.
  EXPECT_EQ(after.back().path, "/v/101.md");
}

TEST_F(RecentFilesFile, AnInvalidFileIsMovedAsideOnceAndTheListStartsAfresh) {
  // The contents fail in different ways: nothing to parse, text after the value, an object instead
  // of a list, an entry without its time, and a list element that is no entry.
  for (const char* content : {"", "[] x", "{}", R"([{"path":"/a.md","title":"a"}])", "[1]"}) {
    SCOPED_TRACE(content);
    LogCapture logs;
    write_text(file(), content);
    auto listed = recent_service::list_recent_files(app).wait();
    ASSERT_FALSE(listed.ok());
    ASSERT_THAT(listed.error(), StartsWith("recent_files_moved:" + file().string() + ".invalid-"));
    // The part of the error after the colon is the full path of the moved file, which lets the
    // caller tell the user where it went.
    fs::path moved = listed.error().substr(std::string("recent_files_moved:").size());
    EXPECT_EQ(read_text(moved), content) << "kept exactly as it was";
    EXPECT_FALSE(fs::exists(file()));
    auto lines = logs.lines_of(kRecentFilesTarget);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("WARN Recent files file was unreadable; moved it to " + moved.string() +
                                     " and started a fresh list: "));
    // Moved once: the next reading finds no file and an empty list.
    EXPECT_TRUE(recent_service::list_recent_files(app).wait()->empty());
    // Removed so that the count of files set aside below starts from zero.
    fs::remove(moved);
  }

  // A change that meets an invalid file moves it aside too and writes nothing over it.
  write_text(file(), "not json");
  auto recorded = recent_service::record_recent_file(app, RecentFileEntry{"/v/a.md", "", 5}).wait();
  ASSERT_FALSE(recorded.ok());
  EXPECT_THAT(recorded.error(), StartsWith("recent_files_moved:"));
  ASSERT_EQ(set_aside().size(), 1u);
  EXPECT_FALSE(fs::exists(file()));
  // The second attempt starts from a missing file. The list holds only the entry with time 6,
  // which shows that the failed call did not store its own.
  EXPECT_THAT(record("/v/a.md", "", 6), ElementsAre(RecentFileEntry{"/v/a.md", "a", 6}));
  EXPECT_EQ(set_aside().size(), 1u);
}

TEST_F(RecentFilesFile, AFileThatCannotBeReadFailsEveryCommandAndIsLeftAlone) {
  // A directory in the file's place makes reading fail with a system error. That says nothing
  // about the content, so nothing is moved aside.
  fs::create_directories(file());
  auto listed = recent_service::list_recent_files(app).wait();
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "Is a directory (os error 21)");
  auto recorded = recent_service::record_recent_file(app, RecentFileEntry{"/v/a.md", "", 5}).wait();
  ASSERT_FALSE(recorded.ok());
  EXPECT_EQ(recorded.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_TRUE(set_aside().empty());
  // The path has to be free again, since `mkfifo` fails on an existing name.
  fs::remove(file());

  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so the
  // service has to refuse it without such a wait or this test would hang.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto fifo = recent_service::list_recent_files(app).wait();
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error(), file().string() + " is not a regular file");
  EXPECT_TRUE(set_aside().empty());
}

TEST_F(RecentFilesFile, ConcurrentWritersLoseNoEntry) {
  // Four writers with twelve entries each make 48 distinct paths, well below the limit of 200, so
  // a missing entry can only be a lost update and not one cut from the end.
  constexpr int kWriters = 4;
  constexpr int kEach = 12;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      for (int i = 0; i < kEach; ++i) {
        auto path = "/v/" + std::to_string(w) + "/" + std::to_string(i) + ".md";
        auto result = recent_service::record_recent_file(app, RecentFileEntry{path, "", w * 100 + i}).wait();
        EXPECT_TRUE(result.ok());
      }
    });
  }
  // Readers meanwhile always see one whole list.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(recent_service::list_recent_files(app).wait().ok());
  // The threads use the fixture's `app`, so they must end before the final count and before the
  // fixture is destroyed.
  for (auto& writer : writers) writer.join();
  auto listed = recent_service::list_recent_files(app).wait();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), static_cast<std::size_t>(kWriters * kEach));
}

TEST_F(RecentFilesFile, CommandsLogWhatTheyWereGiven) {
  LogCapture logs;
  record("/v/a\\b.md", "", 1);
  ASSERT_TRUE(recent_service::forget_recent_files(app, "/v/x").wait().ok());
  ASSERT_TRUE(recent_service::rename_recent_files(app, "/v/a", "/v/b").wait().ok());
  // The match is exact and in order, so an extra line under this target would fail too. The
  // backslash appears unescaped, and of the recorded entry only the path is logged.
  EXPECT_THAT(logs.lines_of(kRecentFilesTarget),
              ElementsAre("DEBUG Recording recent file path=/v/a\\b.md", "DEBUG Forgetting recent files prefix=/v/x",
                          "DEBUG Renaming recent files from=/v/a to=/v/b"));
}

// Uses a plain `TEST` because the fixture above would set the data folder whose absence is checked
// here.
TEST(RecentFilesCommands, FailWithoutADataFolder) {
  FakeApp app;
  auto listed = recent_service::list_recent_files(app).wait();
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "unknown path");
}
