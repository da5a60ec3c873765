/*
 * Puts window sizes, positions and flags into a store under window labels, saves them as JSON, and
 * expects a second store on the same path to answer with the same values. The other tests write
 * the file by hand first, to see what a store makes of damaged content and which entries it can
 * still use. All of them compare through expect_state, which takes the optional that get returns.
 */
#include "platform/window_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json/parse.hpp"
#include "support/temp_folder.hpp"

using fennowick_lib::platform::SavedWindowState;
using fennowick_lib::platform::WindowStateStore;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

// The label goes into every message, so a failure inside a loop shows which entry or content
// caused it. The has_value check must come first because the later lines dereference the optional;
// when it fails, it leaves only this helper and the calling test goes on.
void expect_state(const std::optional<SavedWindowState>& state, const SavedWindowState& expected, const char* label) {
  ASSERT_TRUE(state.has_value()) << label;
  EXPECT_EQ(state->width, expected.width) << label;
  EXPECT_EQ(state->height, expected.height) << label;
  EXPECT_EQ(state->x, expected.x) << label;
  EXPECT_EQ(state->y, expected.y) << label;
  EXPECT_EQ(state->maximized, expected.maximized) << label;
  EXPECT_EQ(state->fullscreen, expected.fullscreen) << label;
}

TEST(WindowStateStore, SavesAndLoadsEachLabelsState) {
  TempFolder folder;
  auto file = folder / "data" / "window-state.json";
  // Together the three values cover a negative position, a missing one and a position of exactly
  // 0, which must not come back as missing.
  const SavedWindowState main{1200, 820, 40, -12, false, false};
  const SavedWindowState settings{640, 480, std::nullopt, std::nullopt, true, false};
  const SavedWindowState w3{800, 600, 0, 0, false, true};
  {
    WindowStateStore store(file);
    EXPECT_FALSE(store.get("main").has_value());
    store.put("main", main);
    store.put("settings", settings);
    // The second put for w3 must replace this 1 by 1 entry, so the reload finds 800 by 600.
    store.put("w3", SavedWindowState{1, 1});
    store.put("w3", w3);
    // Nothing has created the data folder yet, so save has to make it.
    ASSERT_TRUE(store.save().ok());
  }
  EXPECT_THAT(folder.names(), ElementsAre("data"));
  EXPECT_THAT(TempFolder::names_in(file.parent_path()), ElementsAre("window-state.json"))
      << "the file is replaced in one step, with no temporary file left";
  EXPECT_TRUE(fennowick_lib::base::json::parse(read_text(file)).ok());

  WindowStateStore reloaded(file);
  expect_state(reloaded.get("main"), main, "main");
  expect_state(reloaded.get("settings"), settings, "settings");
  expect_state(reloaded.get("w3"), w3, "w3");
  EXPECT_FALSE(reloaded.get("w4").has_value());
}

TEST(WindowStateStore, StartsEmptyFromAMissingOrDamagedFile) {
  TempFolder folder;
  auto file = folder / "window-state.json";
  for (const char* content :
       {"", "{", "[1, 2]", "\"main\"", "{\"main\": 5}", "{\"main\": {\"width\": 0, \"height\": 10}}", "\xff\xfe"}) {
    write_text(file, content);
    WindowStateStore store(file);
    EXPECT_FALSE(store.get("main").has_value()) << content;
    // A damaged file is written over at the next save.
    store.put("main", SavedWindowState{300, 200});
    ASSERT_TRUE(store.save().ok()) << content;
    WindowStateStore reloaded(file);
    expect_state(reloaded.get("main"), SavedWindowState{300, 200}, content);
  }
  WindowStateStore missing(folder / "nothing-here.json");
  EXPECT_FALSE(missing.get("main").has_value());
}

TEST(WindowStateStore, KeepsTheEntriesItCanReadFromAPartlyDamagedFile) {
  TempFolder folder;
  auto file = folder / "window-state.json";
  // 4294967296 is 2 to the power of 32 and would turn into 0 if cut to 32 bits. As the x of w4 it
  // must therefore count as missing, not as position 0, and as the width of w6 it drops the entry.
  // The fullscreen value 1 in w4 is a number and not a boolean, so the flag stays false.
  write_text(file, R"({"main": {"width": 900, "height": 700, "x": "left", "y": 1.5, "maximized": true},
                       "w1": "broken", "w2": {"height": 5}, "w3": {"width": "900", "height": 700},
                       "w4": {"width": 900, "height": 700, "fullscreen": 1, "x": 4294967296},
                       "w5": {"width": 1e300, "height": 700}, "w6": {"width": 4294967296, "height": 480},
                       "w7": {"width": 640, "height": 480, "y": -20}})");
  // A member of the wrong type counts as missing; an entry without a usable size is dropped.
  WindowStateStore store(file);
  expect_state(store.get("main"), SavedWindowState{900, 700, std::nullopt, std::nullopt, true, false}, "main");
  for (const char* label : {"w1", "w2", "w3", "w5", "w6"}) EXPECT_FALSE(store.get(label).has_value()) << label;
  expect_state(store.get("w4"), SavedWindowState{900, 700}, "w4");
  expect_state(store.get("w7"), SavedWindowState{640, 480, std::nullopt, -20}, "w7");
}

}  // namespace
