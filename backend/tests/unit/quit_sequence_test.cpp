/*
 * Drives the order in which windows are asked to close: `start` and `window_gone` return the next
 * window to ask, or nothing, and `kept_open` ends the sequence early.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/quit_sequence.hpp"

using fennowick_lib::platform::QuitSequence;

TEST(QuitSequence, AsksOneWindowAtATimeAndSkipsThoseGoneBeforeTheirTurn) {
  QuitSequence quit;
  EXPECT_EQ(quit.start({"main", "w1", "w2", "settings"}), "main");
  EXPECT_EQ(quit.start({"main"}), std::nullopt) << "a second quit while one runs does nothing";
  EXPECT_EQ(quit.window_gone("w2"), std::nullopt) << "a window gone out of turn is only taken off";
  EXPECT_TRUE(quit.running());
  EXPECT_EQ(quit.window_gone("main"), "w1");
  // `w2` left the queue while `main` was still being asked, so the turn after `w1` passes straight
  // to `settings`.
  EXPECT_EQ(quit.window_gone("w1"), "settings");
  EXPECT_EQ(quit.window_gone("settings"), std::nullopt);
  EXPECT_FALSE(quit.running());
  EXPECT_EQ(quit.start({"w3"}), "w3") << "a later quit starts afresh";
}

TEST(QuitSequence, AWindowThatStaysOpenEndsTheQuit) {
  QuitSequence quit;
  ASSERT_EQ(quit.start({"main", "w1"}), "main");
  EXPECT_FALSE(quit.kept_open("w1")) << "only the window asked can end it";
  EXPECT_TRUE(quit.kept_open("main"));
  EXPECT_FALSE(quit.running());
  EXPECT_EQ(quit.window_gone("main"), std::nullopt) << "closing it later asks nobody else";
  EXPECT_FALSE(quit.kept_open("main"));
  // An empty list leaves nobody to ask, so `start` returns nothing.
  EXPECT_EQ(quit.start({}), std::nullopt);
}
