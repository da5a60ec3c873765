// Before a restart every document window is asked to save, and the restart waits for the
// answers or the deadline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "features/workspace/restart.hpp"
#include "features/workspace/window.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace restart = fennowick_lib::features::workspace::restart;
namespace window = fennowick_lib::features::workspace::window;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::EmittedEvent;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;

namespace {

constexpr const char* kRestartTarget = "fennowick_lib::features::workspace::restart";

class Restart : public testing::Test {
 protected:
  Restart() {
    app.manage_new<restart::RestartPreparation>();
    for (const char* label : {"main", "w1", "settings"}) app.add_window(label);
  }

  // Runs the preparation on a thread of its own, as the shell does; true when it ended within
  // the bound, which lies far beyond any answer's way but well within the deadline given.
  bool prepare_within(std::chrono::milliseconds timeout, std::chrono::seconds bound) {
    auto done = std::async(std::launch::async, [&] { restart::prepare_restart(app, timeout); });
    return done.wait_for(bound) == std::future_status::ready;
  }

  std::vector<std::string> asked() const {
    std::vector<std::string> labels;
    for (const auto& event : app.events()) {
      if (event.event == "window_prepare_restart") labels.push_back(event.label.value_or("(all)"));
    }
    return labels;
  }

  // Answering threads may still be on their way out when the test ends.
  FakeApp& app = FakeApp::leaked();
};

}  // namespace

TEST_F(Restart, WaitsForEveryDocumentWindowsAnswer) {
  LogCapture logs;
  app.on_emit([this](const EmittedEvent& event) {
    // The page answers from its own request, on another thread.
    std::thread([this, label = *event.label] { restart::report_restart_prepared(app, CallingWindow{label}); }).detach();
  });
  ASSERT_TRUE(prepare_within(10min, 60s));
  EXPECT_THAT(asked(), ElementsAre("main", "w1")) << "the Settings window has no session";
  EXPECT_THAT(logs.lines_of(kRestartTarget), ElementsAre("INFO Asking 2 window(s) to save before the restart"));
}

TEST_F(Restart, AWindowThatDoesNotAnswerIsLoggedAndTheRestartGoesOn) {
  LogCapture logs;
  app.on_emit([this](const EmittedEvent& event) {
    if (event.label == "main") restart::report_restart_prepared(app, CallingWindow{"main"});
  });
  ASSERT_TRUE(prepare_within(50ms, 60s));
  EXPECT_THAT(logs.lines_of(kRestartTarget),
              ElementsAre("INFO Asking 2 window(s) to save before the restart",
                          "WARN Window w1 did not save before the restart; restarting without it"));
  // A late answer belongs to no round and changes nothing.
  restart::report_restart_prepared(app, CallingWindow{"w1"});
}

TEST_F(Restart, AWindowClosedMeanwhileIsNotWaitedFor) {
  LogCapture logs;
  app.on_emit([this](const EmittedEvent& event) {
    if (event.label == "w1") {
      std::thread([this] {
        app.destroy_window("w1");
        window::forget_window(app, "w1");
      }).detach();
    } else {
      restart::report_restart_prepared(app, CallingWindow{*event.label});
    }
  });
  ASSERT_TRUE(prepare_within(10min, 60s));
  EXPECT_THAT(logs.lines_of(kRestartTarget), ElementsAre("INFO Asking 2 window(s) to save before the restart"));
}

TEST(RestartWithoutWindows, ReturnsAtOnce) {
  FakeApp app;
  app.manage_new<restart::RestartPreparation>();
  app.add_window("settings");
  app.add_window("main", FakeWindow{.listening = false});
  restart::prepare_restart(app, 10min);
  EXPECT_THAT(app.events(), IsEmpty());
  FakeApp bare;
  bare.add_window("main");
  restart::prepare_restart(bare, 10min);
  EXPECT_THAT(bare.events(), IsEmpty());
}
