// The executable itself, launched while an instance (this test) holds its single-instance
// channel. No display is needed: the hand-off happens before the shell opens one.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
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
using testing::HasSubstr;

namespace {

// Everything the launch printed, for failure messages.
std::string printed(const LaunchOutcome& outcome) { return outcome.out + outcome.err; }

// An empty string stands for a context that could not be built. The hand-off test asserts that it
// is not empty before using it, since the value names both the channel and the data folder in
// `channel_in`.
std::string identifier() {
  auto built = app::build_context();
  return built ? built->config.identifier : std::string();
}

// The channel the executable finds in `root`'s folders, with the runtime folder or without.
single_instance::Channel channel_in(const TempFolder& root, bool runtime) {
  // The folder is created for both variants, so what picks the abstract name is the null pointer
  // passed below and not a missing folder.
  std::filesystem::create_directories(root / "runtime");
  std::string id = identifier();
  // The temporary path behind `c_str()` lives until the end of this full expression, so the
  // pointer is good for the duration of the call and no longer.
  return single_instance::channel_for(id, root / "data" / id, runtime ? (root / "runtime").c_str() : nullptr);
}

// The flag must match the one given to `channel_in`: a launch told of a different runtime folder
// would look for another channel and never meet the test's instance.
std::vector<std::string> environment(const TempFolder& root, bool runtime) {
  if (!runtime) return {};
  return {"XDG_RUNTIME_DIR=" + (root / "runtime").string()};
}

TEST(SecondLaunch, HandsItsArgumentsToTheRunningInstanceAndLeavesTheLogAlone) {
  // Each round gets its own TempFolder, so the check that no state folder exists cannot be upset
  // by the round before.
  for (bool runtime : {true, false}) {
    SCOPED_TRACE(runtime ? "socket file in the runtime folder" : "abstract name");
    TempFolder root;
    std::filesystem::create_directories(root / "launch here");
    ASSERT_FALSE(identifier().empty());

    struct Received {
      std::vector<std::string> args;
      std::string cwd;
    };
    // A promise can be moved but not copied, so the callback holds it through a shared pointer. A
    // second hand-off in one round would throw, because a promise takes its value once.
    auto received = std::make_shared<std::promise<Received>>();
    // The claim comes before the launch and `claimed` stays in scope to the end of the round, so
    // the instance is still there while the program runs.
    auto claimed = single_instance::claim(channel_in(root, runtime), {{"test"}, "/"},
                                          [received](std::vector<std::string> args, std::string cwd) {
                                            received->set_value(Received{std::move(args), std::move(cwd)});
                                          });
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<single_instance::Instance>>(claimed));

    // A space in the working folder, non-ASCII letters in a file name and a word that looks like
    // an option must all arrive unchanged.
    auto outcome =
        launch_program(root.path(), root / "launch here", {"x.md", "Über ✓.md", "-v"}, environment(root, runtime));
    EXPECT_EQ(outcome.status, 0) << printed(outcome);

    auto future = received->get_future();
    // The bounded wait turns a lost hand-off into a failure. Calling `get()` straight away would
    // block forever.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << printed(outcome);
    auto launch_args = future.get();
    // The program's own path travels as the first argument, ahead of the three given to the
    // launch.
    EXPECT_EQ(launch_args.args, (std::vector<std::string>{FENNOWICK_BINARY, "x.md", "Über ✓.md", "-v"}));
    EXPECT_EQ(launch_args.cwd, (root / "launch here").string());
    EXPECT_FALSE(std::filesystem::exists(root / "state")) << "the later launch touched the log folder";
  }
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

TEST(SecondLaunch, AnInstanceThatNeverAnswersEndsTheLaunchWithStatusOneAfterAboutTwoSeconds) {
  TempFolder root;
  // The runtime variant is needed here because the test locks a real file and binds a socket to a
  // path. `channel_in` also creates the folder that both go into.
  auto channel = channel_in(root, true);
  // Holds the lock and the socket, accepts, and never answers.
  int lock = ::open(channel.lock_file.c_str(), O_RDWR | O_CREAT, 0600);
  // LOCK_NB makes an already held lock fail at once instead of hanging the test. The lock lasts as
  // long as its descriptor, which is why that is closed after the launch has ended.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  // With a non-blocking socket `accept` returns -1 when nobody is waiting, so the holder thread
  // gets round to reading `stop`. A blocking one could keep `join` waiting forever.
  int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, channel.socket_file.c_str());
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(socket, 4), 0);
  std::atomic<bool> stop{false};
  std::thread holder([&] {
    // Connections are kept open until the launch is over. Closing one early would show the launch
    // an end of stream, which is a different case from silence.
    std::vector<int> accepted;
    while (!stop) {
      if (int connection = ::accept(socket, nullptr, nullptr); connection >= 0) accepted.push_back(connection);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int fd : accepted) ::close(fd);
  });

  auto started = std::chrono::steady_clock::now();
  auto outcome = launch_program(root.path(), root.path(), {"x.md"}, environment(root, true));
  // The measured time includes starting the process, so the 2000 ms timeout is a firm lower bound,
  // while the upper bound of 8000 ms leaves room for a slow machine.
  auto waited = std::chrono::steady_clock::now() - started;
  stop = true;
  holder.join();
  ::close(socket);
  ::close(lock);

  EXPECT_EQ(outcome.status, 1) << printed(outcome);
  // The user's message must be the whole of the error stream. The log's warning is looked for in
  // standard output instead.
  EXPECT_EQ(outcome.err, "Fennowick is already running but did not answer\n");
  EXPECT_THAT(outcome.out, HasSubstr("[WARN][fennowick_lib::platform::single_instance] The running instance"));
  EXPECT_THAT(outcome.out, HasSubstr("did not answer within 2000 ms"));
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(8000));
  EXPECT_FALSE(std::filesystem::exists(root / "state")) << "a second instance started";
}

}  // namespace
