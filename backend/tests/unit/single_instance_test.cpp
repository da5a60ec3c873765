#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace single_instance = fennowick_lib::platform::single_instance;

namespace {

// A channel no other test or process uses.
std::string unique_channel() {
  static std::atomic<int> counter{0};
  return "fennowick-test." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  std::thread::id thread;
};

// Listens on a fresh channel and hands each later launch to a promise, in order.
class Listener {
 public:
  Listener() : channel_(unique_channel()) {
    auto launches = launches_;
    auto status = single_instance::listen(channel_, [launches](std::vector<std::string> args, std::string cwd) {
      std::lock_guard lock(launches->mutex);
      auto& slot = launches->promises[launches->received++ % launches->promises.size()];
      slot.set_value(Launch{std::move(args), std::move(cwd), std::this_thread::get_id()});
    });
    listening_ = status.ok();
  }

  bool listening() const { return listening_; }
  const std::string& channel() const { return channel_; }

  std::optional<Launch> next(std::size_t index) {
    auto future = launches_->promises[index].get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

 private:
  struct Launches {
    std::mutex mutex;
    std::size_t received = 0;
    std::vector<std::promise<Launch>> promises = std::vector<std::promise<Launch>>(4);
  };
  std::string channel_;
  std::shared_ptr<Launches> launches_ = std::make_shared<Launches>();
  bool listening_ = false;
};

TEST(SingleInstance, HandsTheLaterLaunchsArgumentsAndFolderToTheRunningOne) {
  Listener listener;
  ASSERT_TRUE(listener.listening());

  std::vector<std::string> args = {"/usr/bin/fennowick", "notes/Über ✓.md", "-v", "", "日本/メモ.md"};
  ASSERT_TRUE(single_instance::hand_off(listener.channel(), args, "/home/zoë/Dokumente"));
  auto first = listener.next(0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->args, args);
  EXPECT_EQ(first->cwd, "/home/zoë/Dokumente");
  EXPECT_NE(first->thread, std::this_thread::get_id());

  // Bytes that are no UTF-8 arrive as text with replacement characters.
  ASSERT_TRUE(single_instance::hand_off(listener.channel(), {"fennowick", "bad\xFF.md"}, "/tmp/\xC3"));
  auto second = listener.next(1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->args, (std::vector<std::string>{"fennowick", "bad\xEF\xBF\xBD.md"}));
  EXPECT_EQ(second->cwd, "/tmp/\xEF\xBF\xBD");
}

TEST(SingleInstance, AHandOffWithNobodyListeningFails) {
  EXPECT_FALSE(single_instance::hand_off(unique_channel(), {"fennowick", "a.md"}, "/"));
}

TEST(SingleInstance, OnlyOneInstanceHoldsAChannel) {
  Listener first;
  ASSERT_TRUE(first.listening());
  auto second = single_instance::listen(first.channel(), [](std::vector<std::string>, std::string) {});
  EXPECT_FALSE(second.ok());
  // The first instance still gets the launch.
  ASSERT_TRUE(single_instance::hand_off(first.channel(), {"fennowick"}, "/"));
  auto launch = first.next(0);
  ASSERT_TRUE(launch.has_value());
  EXPECT_EQ(launch->args, std::vector<std::string>{"fennowick"});
}

TEST(SingleInstance, ChannelNamesSeparateDataFolders) {
  auto a = single_instance::channel_name("io.fennowick.app", "/home/a/.local/share/io.fennowick.app");
  auto b = single_instance::channel_name("io.fennowick.app", "/home/b/.local/share/io.fennowick.app");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, single_instance::channel_name("io.fennowick.app", "/home/a/.local/share/io.fennowick.app"));
  EXPECT_EQ(a.rfind("io.fennowick.app.", 0), 0u) << a;
}

}  // namespace
