// The global settings file and its commands: the file form, merging, refusals of a damaged file,
// the change event, and writers from several windows at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json/parse.hpp"
#include "features/settings/change.hpp"
#include "features/settings/service.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace settings = fennowick_lib::features::settings::service;
namespace change = fennowick_lib::features::settings::change;
namespace json = fennowick_lib::base::json;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::base::json::Object;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

// Takes value() unchecked, so the text handed in has to be valid JSON; broken JSON is tested
// through store() instead.
Json settings_json(std::string_view text) { return json::parse(text).value(); }
Object object_of(std::string_view text) { return Object{settings_json(text)}; }

// Googletest builds a new fixture object for each test, so no file, event or setting carries over
// from one test to the next. Members are destroyed in reverse order: app goes before tmp, so the
// folder outlives the app that points into it.
class GlobalSettings : public testing::Test {
 protected:
  void SetUp() override { app.set_app_data_dir(tmp / "data"); }

  fs::path file() const { return tmp / "data" / "fennowick" / "settings.json"; }
  // Writes the text straight to disk, past the service. That is how damaged or hand-edited content
  // gets in, and it adds no event to app.events().
  void store(std::string_view text) {
    fs::create_directories(file().parent_path());
    write_text(file(), text);
  }
  // Folds success and failure into one string, so a test compares either with a single EXPECT_EQ:
  // the dumped JSON, or "error " followed by the message. wait() blocks until the command is done,
  // so the file and the events can be checked right after.
  std::string get(std::string_view keys) {
    auto got = settings::get_settings(settings_json(keys).get<std::vector<std::string>>(), app).wait();
    return got ? got->dump() : "error " + got.error();
  }
  std::string get_one(const std::string& key) {
    auto got = settings::get_setting(key, app).wait();
    return got ? got->dump() : "error " + got.error();
  }
  // The label stands for the window that makes the call and comes back as "origin" in the change
  // event.
  std::string set(std::string_view entries, std::string label = "main") {
    auto done = settings::set_settings(object_of(entries), app, CallingWindow{std::move(label)}).wait();
    return done ? "ok" : "error " + done.error();
  }
  // Checks the name and the target of each event while collecting. The checks are EXPECTs, so a
  // wrong event is reported and the list is still returned whole. An event without a label is one
  // meant for every window.
  std::vector<std::string> payloads() const {
    std::vector<std::string> sent;
    for (const auto& event : app.events()) {
      EXPECT_EQ(event.event, "settings_changed");
      EXPECT_FALSE(event.label.has_value()) << "sent to one window only";
      sent.push_back(event.payload.dump());
    }
    return sent;
  }

  TempFolder tmp;
  FakeApp app;
};

}  // namespace

// The input sits at the edges of the number types: 18446744073709551615 is the largest unsigned
// 64-bit integer and -9223372036854775808 the smallest signed one, so a detour through double
// would change them. Likewise 1.0 must not shrink to 1. Keys are sorted at each depth, list order
// is kept, and é is written as it is, not as an escape. When read back, the outer keys follow the
// order of the request, and only the nested ones are sorted.
TEST_F(GlobalSettings, TheFileIsPrettySortedAndKeepsIntegersIntegers) {
  ASSERT_EQ(set(R"({"zoom_percent": 110, "theme": {"name": "Dusk", "colors": {"b": "#FFFFFF", "a": "#000000"}},
                    "big": 18446744073709551615, "low": -9223372036854775808, "ratio": 1.0, "step": 0.1,
                    "list": [3, {"y": null, "x": "é \"q\""}], "empty": {}, "none": []})"),
            "ok");
  EXPECT_EQ(read_text(file()),
            "{\n"
            "  \"settings\": {\n"
            "    \"big\": 18446744073709551615,\n"
            "    \"empty\": {},\n"
            "    \"list\": [\n"
            "      3,\n"
            "      {\n"
            "        \"x\": \"é \\\"q\\\"\",\n"
            "        \"y\": null\n"
            "      }\n"
            "    ],\n"
            "    \"low\": -9223372036854775808,\n"
            "    \"none\": [],\n"
            "    \"ratio\": 1.0,\n"
            "    \"step\": 0.1,\n"
            "    \"theme\": {\n"
            "      \"colors\": {\n"
            "        \"a\": \"#000000\",\n"
            "        \"b\": \"#FFFFFF\"\n"
            "      },\n"
            "      \"name\": \"Dusk\"\n"
            "    },\n"
            "    \"zoom_percent\": 110\n"
            "  }\n"
            "}");
  // Values come back as stored: nested keys sorted, integers and floats as they were.
  EXPECT_EQ(
      get(R"(["theme", "ratio", "big"])"),
      R"({"theme":{"colors":{"a":"#000000","b":"#FFFFFF"},"name":"Dusk"},"ratio":1.0,"big":18446744073709551615})");
}

// A change with no entries still writes the file, and the empty map stays on one line.
TEST_F(GlobalSettings, AnEmptyMapIsWrittenAsAnEmptyObject) {
  ASSERT_EQ(set("{}"), "ok");
  EXPECT_EQ(read_text(file()), "{\n  \"settings\": {}\n}");
}

TEST_F(GlobalSettings, ChangesMergeStoreNullAndRemoveNothing) {
  // A missing file reads as an empty map. get_settings leaves an unknown key out of its answer,
  // while get_setting answers null for it.
  EXPECT_EQ(get(R"(["a"])"), "{}");
  EXPECT_EQ(get_one("a"), "null");
  EXPECT_FALSE(fs::exists(file())) << "reads create no file";

  ASSERT_EQ(set(R"({"a": 1, "b": {"x": 1}})"), "ok");
  ASSERT_TRUE(settings::set_setting("b", settings_json(R"({"y": 2})"), app, CallingWindow{"main"}).wait());
  ASSERT_TRUE(settings::set_setting("a", Json(nullptr), app, CallingWindow{"main"}).wait());
  ASSERT_EQ(set(R"({"c": false})"), "ok");

  // A whole value is replaced, never merged into; a null stays stored; untouched keys stay.
  EXPECT_EQ(get(R"(["a", "b", "c", "d", "a"])"), R"({"a":null,"b":{"y":2},"c":false})");
  // The same answer as for the absent key at the start: get_setting cannot tell a stored null from
  // a missing key. Only the map form above can, where "a" appears with null and "d" does not
  // appear at all. "a" was also asked for twice there and is answered once.
  EXPECT_EQ(get_one("a"), "null");
  EXPECT_EQ(get_one("b"), R"({"y":2})");
}

TEST_F(GlobalSettings, OtherTopLevelKeysAreReadPastAndDroppedAtTheNextWrite) {
  // "other" is not a setting, even when asked for by name. A write builds the whole file from the
  // settings map, so anything beside that map is gone afterwards.
  store(R"({"other": [1], "settings": {"a": 1}})");
  EXPECT_EQ(get(R"(["a", "other"])"), R"({"a":1})");
  ASSERT_EQ(set(R"({"b": 2})"), "ok");
  EXPECT_EQ(read_text(file()), "{\n  \"settings\": {\n    \"a\": 1,\n    \"b\": 2\n  }\n}");

  // The one-element array form of the record.
  store(R"([{"a": 5}])");
  // Here the map is the first element of the list, with no "settings" key around it.
  EXPECT_EQ(get(R"(["a"])"), R"({"a":5})");
}

TEST_F(GlobalSettings, ADamagedFileFailsEveryCommandWithItsPlaceAndIsLeftAlone) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The column is where the parser gave up, counted from 1. In [{"a": 1}, {"b": 2}] the second
  // brace is character 12. A duplicate field is reported at the closing quote of its name, before
  // its value is read: column 27, although the broken "trux" follows. A repeated unknown key such
  // as "x" is no error, so that case gets as far as the 5 at column 42.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[]", "invalid length 0, expected struct SettingsStore with 1 element at line 1 column 2"},
      {R"([{"a": 1}, {"b": 2}])", "trailing characters at line 1 column 12"},
      {"{}", "missing field `settings` at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct SettingsStore at line 1 column 1"},
      {R"({"settings": 5})", "invalid type: integer `5`, expected a map at line 1 column 14"},
      {R"({"settings": {}} x)", "trailing characters at line 1 column 18"},
      {"{\"settings\": {},\n \"settings\": {}}", "duplicate field `settings` at line 2 column 11"},
      {"{\"settings\": {}, \"settings\": trux}", "duplicate field `settings` at line 1 column 27"},
      {"{\"x\": {\"a\": 1}, \"x\": [1, 2], \"settings\": 5}",
       "invalid type: integer `5`, expected a map at line 1 column 42"},
      {"{\n  \"settings\": {\n    \"a\": trux\n  }\n}", "expected ident at line 3 column 13"},
  };
  // The two writes fail with the reads because a change first loads the stored map to merge into.
  // Starting from an empty map instead would wipe out whatever the user could still rescue from
  // the file by hand.
  for (const auto& c : cases) {
    store(c.text);
    std::string expected = std::string("error ") + c.error;
    EXPECT_EQ(get(R"(["a"])"), expected) << c.text;
    EXPECT_EQ(get_one("a"), expected) << c.text;
    EXPECT_EQ(set(R"({"a": 1})"), expected) << c.text;
    EXPECT_FALSE(settings::set_setting("a", Json(1), app, CallingWindow{"main"}).wait()) << c.text;
    EXPECT_EQ(read_text(file()), c.text) << "the file is never repaired";
  }
  // The app is shared by all the cases, so this one check covers every failed write above.
  EXPECT_TRUE(app.events().empty()) << "a failed change announces nothing";
}

// Only a second "settings" field is refused; below it, and among the ignored keys, the last value
// wins. For "t" that means x is first 1, then 2, and y stays 0.
TEST_F(GlobalSettings, AKeyRepeatedByHandKeepsItsLastValue) {
  struct Case {
    const char* text;
    const char* keys;
    const char* result;
  };
  const Case cases[] = {
      {"{\n  \"settings\": {\n    \"a\": 1,\n    \"a\": 2\n  }\n}", R"(["a"])", R"({"a":2})"},
      {R"({"settings": {"t": {"x": 1, "y": 0, "x": 2}, "b": true}})", R"(["t", "b"])",
       R"({"t":{"x":2,"y":0},"b":true})"},
      {R"({"other": 1, "other": 2, "settings": {"a": 1}})", R"(["a"])", R"({"a":1})"},
      {R"([{"a": 1, "b": 2, "a": 3}])", R"(["a", "b"])", R"({"a":3,"b":2})"},
  };
  for (const auto& c : cases) {
    store(c.text);
    EXPECT_EQ(get(c.keys), c.result) << c.text;
  }
  store(R"({"settings": {"a": 1, "b": 5, "a": 2}})");
  // The merge starts from the map as read, where "a" is already 2, so the rewritten file cannot
  // bring the 1 back.
  EXPECT_EQ(set(R"({"c": 3})"), "ok");
  EXPECT_EQ(get(R"(["a", "b", "c"])"), R"({"a":2,"b":5,"c":3})") << "a change keeps the value that counted";
}

TEST_F(GlobalSettings, AChangeIsAnnouncedOnceToEveryWindowWithSortedKeysAndItsOrigin) {
  ASSERT_TRUE(settings::set_setting("zoom_percent", Json(120), app, CallingWindow{"main"}).wait());
  ASSERT_EQ(set(R"({"b": 1, "a": 2})", "w1"), "ok");
  // A change with no entries is still announced, with an empty key list.
  ASSERT_EQ(set("{}", "settings"), "ok");
  EXPECT_THAT(payloads(), ElementsAre(R"({"scope":"global","vault_id":null,"keys":["zoom_percent"],"origin":"main"})",
                                      R"({"scope":"global","vault_id":null,"keys":["a","b"],"origin":"w1"})",
                                      R"({"scope":"global","vault_id":null,"keys":[],"origin":"settings"})"));
}

TEST_F(GlobalSettings, TheEventFollowsTheReleaseOfTheLock) {
  std::atomic<int> lock_was_free{0};
  // Uses try_lock and not lock, so a lock still held leaves the count at 0 instead of hanging the
  // test. It is unlocked at once, as later commands need it. The final count of 1 shows both that
  // the event came once and that the lock was free at that moment.
  app.on_emit([&](const auto&) {
    if (settings::SETTINGS_LOCK.try_lock()) {
      settings::SETTINGS_LOCK.unlock();
      ++lock_was_free;
    }
  });
  ASSERT_EQ(set(R"({"a": 1})"), "ok");
  EXPECT_EQ(lock_was_free.load(), 1);
}

// Each change reads the file, adds its key and writes everything back. If two writers read the
// same content, the later write would drop the other's key, so the lock has to span the whole
// cycle. With 8 writers and 20 distinct keys each, exactly 160 keys and 160 events must remain.
TEST_F(GlobalSettings, ConcurrentWritersFromSeveralWindowsLoseNoKey) {
  constexpr int kWriters = 8;
  constexpr int kKeysEach = 20;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference, which holds because all threads are joined below.
    writers.emplace_back([&, w] {
      for (int k = 0; k < kKeysEach; ++k) {
        std::string key = "w" + std::to_string(w) + "_" + std::to_string(k);
        if (!settings::set_setting(key, Json(k), app, CallingWindow{"w" + std::to_string(w)}).wait()) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  auto stored = settings::load_settings(app);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->size(), static_cast<std::size_t>(kWriters * kKeysEach));
  EXPECT_EQ(stored->at("w7_19"), Json(19));
  EXPECT_EQ(app.events().size(), static_cast<std::size_t>(kWriters * kKeysEach));
  EXPECT_THAT(tmp.names_in(file().parent_path()), ElementsAre("settings.json")) << "no temporary file is left";
}

TEST_F(GlobalSettings, WithoutADataFolderEveryCommandFailsWithThePathServicesText) {
  // An empty path stands for a platform that offers no data folder.
  app.set_app_data_dir({});
  EXPECT_EQ(get(R"(["a"])"), "error unknown path");
  EXPECT_EQ(set(R"({"a": 1})"), "error unknown path");
  EXPECT_TRUE(app.events().empty());
}

TEST_F(GlobalSettings, CommandsLogTheirKeysInListForm) {
  LogCapture logs;
  (void)get(R"(["zoom_percent", "font_size"])");
  (void)get_one("zoom_percent");
  // Keys are logged in the order given, "b" first, unlike in the event, where they are sorted. The
  // quote inside the second key is escaped, so the list stays readable.
  ASSERT_EQ(set(R"({"b": 1, "a\"": 2})"), "ok");
  EXPECT_THAT(logs.lines_of("fennowick_lib::features::settings::service"),
              ElementsAre(R"(DEBUG Getting settings keys=["zoom_percent", "font_size"])",
                          "DEBUG Getting setting key=zoom_percent", R"(DEBUG Setting keys=["b", "a\""])"));
}

TEST(SettingsChange, KeysAreSortedByBytesAndGivenOnce) {
  // Byte order puts "B" (0x42) before "a" (0x61) and "b" (0x62), and "é" last, since its UTF-8
  // form starts with 0xC3. The second "b" is dropped.
  auto global = change::global_change({"b", "a", "B", "b", "é"}, "w2");
  EXPECT_EQ(Json(global).dump(), R"({"scope":"global","vault_id":null,"keys":["B","a","b","é"],"origin":"w2"})");
  auto vault = change::vault_change("v1", {"starred_paths"}, "main");
  EXPECT_EQ(Json(vault).dump(), R"({"scope":"vault","vault_id":"v1","keys":["starred_paths"],"origin":"main"})");
}
