// The executable itself, launched while an instance (this test) holds its single-instance
// channel. No display is needed: the hand-off happens before the shell opens one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "platform/single_instance.hpp"
#include "support/program_launch.hpp"
#include "support/temp_folder.hpp"

namespace app = fennowick_lib::app;
namespace single_instance = fennowick_lib::platform::single_instance;
using fennowick_lib::test_support::launch_program;
using fennowick_lib::test_support::LaunchOutcome;
using fennowick_lib::test_support::TempFolder;

namespace {

// Everything the launch printed, for failure messages.
std::string printed(const LaunchOutcome& outcome) { return outcome.out + outcome.err; }

std::string identifier() {
  auto built = app::build_context();
  return built ? built->config.identifier : std::string();
}

TEST(SecondLaunch, HandsItsArgumentsToTheRunningInstanceAndLeavesTheLogAlone) {
  TempFolder root;
  std::filesystem::create_directories(root / "launch here");
  std::string id = identifier();
  ASSERT_FALSE(id.empty());

  struct Received {
    std::vector<std::string> args;
    std::string cwd;
  };
  auto received = std::make_shared<std::promise<Received>>();
  auto channel = single_instance::channel_name(id, root / "data" / id);
  ASSERT_TRUE(single_instance::listen(channel, [received](std::vector<std::string> args, std::string cwd) {
                received->set_value(Received{std::move(args), std::move(cwd)});
              }).ok());

  auto outcome = launch_program(root.path(), root / "launch here", {"x.md", "Über ✓.md", "-v"});
  EXPECT_EQ(outcome.status, 0) << printed(outcome);

  auto future = received->get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << printed(outcome);
  auto launch_args = future.get();
  EXPECT_EQ(launch_args.args, (std::vector<std::string>{FENNOWICK_BINARY, "x.md", "Über ✓.md", "-v"}));
  EXPECT_EQ(launch_args.cwd, (root / "launch here").string());
  EXPECT_FALSE(std::filesystem::exists(root / "state")) << "the later launch touched the log folder";
}

TEST(SecondLaunch, WithNobodyToHandOffToTheLaunchGoesOnAndOpensItsLog) {
  // The control for the test above: the same launch without a running instance reaches the
  // logger (and then stops, having no display).
  TempFolder root;
  std::string id = identifier();
  auto outcome = launch_program(root.path(), root.path(), {"x.md"});
  EXPECT_NE(outcome.status, 0) << printed(outcome);
  EXPECT_TRUE(std::filesystem::exists(root / "state" / id / "Fennowick.log")) << printed(outcome);
}

}  // namespace
