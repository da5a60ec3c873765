// The executable itself, launched while an instance (this test) holds its single-instance
// channel. No display is needed: the hand-off happens before the shell opens one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "platform/single_instance.hpp"
#include "support/temp_folder.hpp"

namespace app = fennowick_lib::app;
namespace single_instance = fennowick_lib::platform::single_instance;
using fennowick_lib::test_support::TempFolder;

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The launch in a clean environment whose user folders all lie inside `root`.
Outcome launch(const std::filesystem::path& root, const std::filesystem::path& cwd,
               const std::vector<std::string>& args) {
  std::string command =
      "cd " + quoted(cwd.string()) + " && env -i PATH=/usr/bin:/bin HOME=" + quoted((root / "home").string()) +
      " XDG_DATA_HOME=" + quoted((root / "data").string()) + " XDG_STATE_HOME=" + quoted((root / "state").string()) +
      " XDG_CONFIG_HOME=" + quoted((root / "config").string()) +
      " XDG_CACHE_HOME=" + quoted((root / "cache").string()) + " timeout 60 " + quoted(FENNOWICK_BINARY);
  for (const auto& arg : args) command += " " + quoted(arg);
  command += " 2>&1";
  Outcome outcome;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return outcome;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, child)) outcome.output.append(buffer, read);
  int status = ::pclose(child);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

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

  auto outcome = launch(root.path(), root / "launch here", {"x.md", "Über ✓.md", "-v"});
  EXPECT_EQ(outcome.status, 0) << outcome.output;

  auto future = received->get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << outcome.output;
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
  auto outcome = launch(root.path(), root.path(), {"x.md"});
  EXPECT_NE(outcome.status, 0) << outcome.output;
  EXPECT_TRUE(std::filesystem::exists(root / "state" / id / "Fennowick.log")) << outcome.output;
}

}  // namespace
