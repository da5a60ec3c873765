/*
 * Checks what happens when the last window closes while another launch may be arriving. begin()
 * stops taking launches, waits for those already acknowledged, and then posts the decision to the
 * main thread, where it either exits or, if a window has opened, cancels and listens again. The
 * fixture claims a real channel in a temporary folder, and the tests control both sides: routing_
 * holds back a launch and main_ holds back the decision.
 */
#include "platform/last_window_exit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "support/temp_folder.hpp"

namespace platform = fennowick_lib::platform;
namespace single_instance = fennowick_lib::platform::single_instance;
using fennowick_lib::test_support::TempFolder;
using std::chrono::milliseconds;

namespace {

// Work posted to "the main thread", run by the test when it chooses.
class MainQueue {
 public:
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    posted_.notify_all();
  }

  // Runs what has been posted, waiting up to `wait` for the first item.
  bool run(milliseconds wait = milliseconds(5000)) {
    // The queue is swapped out under the lock and run after it is released, so an item may itself
    // post without deadlocking; what it posts waits for the next run. A false return means nothing
    // arrived within the wait.
    std::deque<std::function<void()>> work;
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_for(lock, wait, [&] { return !queue_.empty(); })) return false;
      work.swap(queue_);
    }
    for (auto& item : work) item();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

class LastWindowExitTest : public testing::Test {
 protected:
  LastWindowExitTest() {
    std::filesystem::create_directories(root_ / "runtime");
    channel_ = single_instance::channel_for("io.fennowick.test", root_ / "data", (root_ / "runtime").c_str());
    // The future is shared because the callback must be copyable, and because a shared future
    // stays ready: after routing_.set_value(), later launches pass straight through.
    auto claimed =
        single_instance::claim(channel_, {{"fennowick"}, "/"},
                               [this, routing = routing_.get_future().share()](std::vector<std::string>, std::string) {
                                 routing.wait();
                                 windows_ = 1;  // the launch opened its window
                               });
    instance_ = std::move(std::get<std::unique_ptr<single_instance::Instance>>(claimed));
    exit_ = std::make_unique<platform::LastWindowExit>(
        instance_.get(), platform::LastWindowExit::Hooks{[this](std::function<void()> work) { main_.post(work); },
                                                         [this] { return windows_ > 0; }, [this] { ++exits_; }});
  }

  // Plays a second process by claiming the same channel with a short timeout. Any outcome other
  // than HandedOver counts as not taken.
  bool hand_over() {
    return std::holds_alternative<single_instance::HandedOver>(
        single_instance::claim(channel_, {{"fennowick", "late.md"}, "/"}, {}, milliseconds(300)));
  }

  // Members are destroyed in reverse order: exit_ goes before the instance it points to, and
  // instance_ goes before the state its callback uses. Keep that order when adding members.
  TempFolder root_;
  single_instance::Channel channel_;
  std::promise<void> routing_;
  std::atomic<int> windows_{0};
  int exits_ = 0;
  MainQueue main_;
  std::unique_ptr<single_instance::Instance> instance_;
  std::unique_ptr<platform::LastWindowExit> exit_;
};

TEST_F(LastWindowExitTest, WithNothingInFlightTheProcessEndsAndTakesNoFurtherLaunches) {
  exit_->begin();
  EXPECT_TRUE(exit_->pending());
  EXPECT_FALSE(hand_over()) << "the listener closes before the exit is decided";
  ASSERT_TRUE(main_.run());
  EXPECT_EQ(exits_, 1);
  EXPECT_FALSE(exit_->pending());
}

TEST_F(LastWindowExitTest, ALaunchTakenJustBeforeOpensItsWindowAndCancelsTheExit) {
  // The launch has to be handed over before begin(), which closes the listener. Its callback is
  // still blocked on routing_, so no window is open yet when the exit begins.
  ASSERT_TRUE(hand_over());  // acknowledged; its routing is still under way
  exit_->begin();
  EXPECT_FALSE(main_.run(milliseconds(200))) << "nothing is decided while the launch is routed";
  routing_.set_value();
  ASSERT_TRUE(main_.run());
  EXPECT_EQ(exits_, 0);
  EXPECT_FALSE(exit_->pending());
  // The instance takes launches again.
  EXPECT_TRUE(hand_over());
}

TEST(LastWindowExit, WithoutASingleInstanceTheProcessEndsAtOnce) {
  int exits = 0;
  // With no instance there is nothing to drain, so begin() has to call the exit hook directly,
  // without going through the post hook.
  platform::LastWindowExit exit(nullptr, {[](std::function<void()>) { FAIL() << "nothing to wait for"; },
                                          [] { return false; }, [&] { ++exits; }});
  exit.begin();
  EXPECT_EQ(exits, 1);
}

}  // namespace
