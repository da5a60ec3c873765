/*
 * Exercises how a second launch finds the running instance and passes its arguments and folder on,
 * using real Unix sockets and a real lock file. channel_for works out the names, and claim then
 * ends in one of three ways: the caller becomes the instance, hands its launch over, or is
 * refused. The lock decides who is the instance, and the socket only carries launches, so several
 * tests hold one without the other. Both sides usually run in the test process; another account is
 * played by a helper program started through a pipe. Instances deliver launches on another thread,
 * so the tests wait on conditions and futures, not on fixed sleeps.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace single_instance = fennowick_lib::platform::single_instance;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TempFolder;
using std::chrono::milliseconds;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kIdentifier = "io.fennowick.test";
// Given to claims that are expected to be refused, since those wait out the whole limit.
constexpr milliseconds kShortLimit{400};

struct Received {
  std::vector<std::string> args;
  std::string cwd;
  // Kept to show that the callback does not run on the thread that made the claim.
  std::thread::id thread;
};

// The launches an instance's callback saw, in order.
class Launches {
 public:
  single_instance::Callback callback() {
    // The callback holds its own share of the state, not a pointer to this object, so a launch
    // delivered after the Launches object is gone still has somewhere to go.
    return [state = state_](std::vector<std::string> args, std::string cwd) {
      {
        std::lock_guard lock(state->mutex);
        state->received.push_back(Received{std::move(args), std::move(cwd), std::this_thread::get_id()});
      }
      // Notified after the lock is let go, so the woken thread does not run straight into a held
      // mutex.
      state->changed.notify_all();
    };
  }

  // Waits for the launch at `index`.
  std::optional<Received> at(std::size_t index, milliseconds wait = milliseconds(10000)) {
    // The condition is checked before sleeping, so a launch that came in earlier is found at once.
    // Index 1 needs at least two launches. Running out of time gives nothing, and the caller
    // asserts on that. The entry is copied while the lock is held.
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, wait, [&] { return state_->received.size() > index; })) return std::nullopt;
    return state_->received[index];
  }

  std::size_t count() const {
    std::lock_guard lock(state_->mutex);
    return state_->received.size();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> received;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

single_instance::Launch launch_with(std::vector<std::string> args, std::string cwd = "/") {
  return single_instance::Launch{std::move(args), std::move(cwd)};
}

// ASSERT macros cannot be used in a function that returns a value, so a failure is recorded here
// and null returned; callers assert on the pointer before they use it. The instance lives as long
// as the returned pointer.
std::unique_ptr<single_instance::Instance> become(const single_instance::Channel& channel, Launches& launches) {
  auto claimed = single_instance::claim(channel, launch_with({"fennowick"}), launches.callback());
  auto* instance = std::get_if<std::unique_ptr<single_instance::Instance>>(&claimed);
  if (instance == nullptr) {
    ADD_FAILURE() << "did not become the running instance";
    return nullptr;
  }
  return std::move(*instance);
}

bool handed_over(const single_instance::Claim& claimed) {
  return std::holds_alternative<single_instance::HandedOver>(claimed);
}

// A data and a runtime folder of their own for each test.
class SingleInstance : public testing::Test {
 protected:
  SingleInstance() { std::filesystem::create_directories(root_ / "runtime"); }

  // Works the channel out anew on each call. This also makes the private folder and checks its
  // mode and owner again, which some tests rely on.
  single_instance::Channel file_channel() const {
    return single_instance::channel_for(kIdentifier, root_ / "data", (root_ / "runtime").c_str());
  }
  single_instance::Channel abstract_channel() const {
    return single_instance::channel_for(kIdentifier, root_ / "data", nullptr);
  }

  TempFolder root_;
};

TEST_F(SingleInstance, TheChannelIsASocketFileInAPrivateFolderOfTheRuntimeFolder) {
  auto channel = file_channel();
  EXPECT_FALSE(channel.warning.has_value()) << *channel.warning;
  EXPECT_EQ(channel.socket_file.parent_path(), root_ / "runtime" / kIdentifier);
  EXPECT_EQ(channel.lock_file.parent_path(), channel.socket_file.parent_path());
  struct stat status {};
  ASSERT_EQ(::stat(channel.socket_file.parent_path().c_str(), &status), 0);
  // The mask leaves the permission bits and drops the file type, which st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // A folder left open to others is narrowed again.
  ::chmod(channel.socket_file.parent_path().c_str(), 0755);
  EXPECT_FALSE(file_channel().warning.has_value());
  ASSERT_EQ(::stat(channel.socket_file.parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // A folder another account made there is not used: the abstract name instead, with a warning.
  if (::geteuid() == 0) {
    // Only root may give a folder away, so this part runs only under root.
    ASSERT_EQ(::chown(channel.socket_file.parent_path().c_str(), 65534, 65534), 0);
    auto refused = file_channel();
    EXPECT_TRUE(refused.socket_file.empty());
    ASSERT_TRUE(refused.warning.has_value());
    EXPECT_EQ(*refused.warning, channel.socket_file.parent_path().string() + " belongs to another account (uid 65534)");
    // Handed back before going on: otherwise the last comparison in this test would get a channel
    // with no socket file.
    ASSERT_EQ(::chown(channel.socket_file.parent_path().c_str(), 0, 0), 0);
  }

  // Separate data folders never meet; the same one always does.
  auto other = single_instance::channel_for(kIdentifier, root_ / "other data", (root_ / "runtime").c_str());
  // Identifier and runtime folder are the same here, so the difference can only come from the data
  // folder.
  EXPECT_NE(other.socket_file, channel.socket_file);
  EXPECT_NE(other.abstract_name, channel.abstract_name);
  EXPECT_EQ(file_channel().socket_file, channel.socket_file);
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheChannelIsAnAbstractNameAndTheLockIsInTheDataFolder) {
  // A runtime folder that is not set and one set to nothing count as the same.
  for (const char* runtime : {static_cast<const char*>(nullptr), ""}) {
    auto channel = single_instance::channel_for(kIdentifier, root_ / "data", runtime);
    EXPECT_TRUE(channel.socket_file.empty());
    EXPECT_THAT(channel.abstract_name, StartsWith(std::string(kIdentifier) + ".single-instance."));
    EXPECT_EQ(channel.describe(), "@" + channel.abstract_name);
    // An abstract name has no place on disk, so the lock needs a folder of its own. In the data
    // folder, it is shared by exactly those launches that share the data.
    EXPECT_EQ(channel.lock_file, root_ / "data" / ".single-instance.lock");
    EXPECT_FALSE(channel.warning.has_value());
  }
}

TEST_F(SingleInstance, HandsTheLaterLaunchsArgumentsAndFolderToTheRunningOne) {
  for (bool file : {true, false}) {
    SCOPED_TRACE(file ? "socket file" : "abstract name");
    auto channel = file ? file_channel() : abstract_channel();
    Launches launches;
    auto instance = become(channel, launches);
    ASSERT_TRUE(instance);
    EXPECT_FALSE(instance->unreachable().has_value());

    std::vector<std::string> args = {"/usr/bin/fennowick", "notes/Über ✓.md", "-v", "", "日本/メモ.md"};
    // The callback is left empty because this claim is expected to hand over and never become the
    // instance.
    EXPECT_TRUE(handed_over(single_instance::claim(channel, launch_with(args, "/home/zoë/Dokumente"), {})));
    auto first = launches.at(0);
    ASSERT_TRUE(first.has_value());
    // The empty argument must survive as well, so the message cannot simply drop or join empty
    // parts.
    EXPECT_EQ(first->args, args);
    EXPECT_EQ(first->cwd, "/home/zoë/Dokumente");
    EXPECT_NE(first->thread, std::this_thread::get_id());

    // Bytes that are no UTF-8 arrive as text with replacement characters.
    EXPECT_TRUE(
        handed_over(single_instance::claim(channel, launch_with({"fennowick", "bad\xFF.md"}, "/tmp/\xC3"), {})));
    // The lone byte FF becomes EF BF BD, the UTF-8 form of U+FFFD. C3 opens a two-byte character
    // that never comes, so it too turns into one replacement character.
    auto second = launches.at(1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->args, (std::vector<std::string>{"fennowick", "bad\xEF\xBF\xBD.md"}));
    EXPECT_EQ(second->cwd, "/tmp/\xEF\xBF\xBD");
  }
}

TEST_F(SingleInstance, AStaleSocketFileIsReplacedAndAGoneInstancesLockIsFree) {
  auto channel = file_channel();
  {
    // What a killed instance leaves behind: its socket file, nobody listening on it.
    int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, channel.socket_file.c_str());
    // bind creates the file, and closing the socket does not remove it. A later connect finds the
    // file but is refused, and another bind to the same path would fail until the file is removed.
    // Nobody holds the lock, which is what shows that the file is stale.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
    ASSERT_TRUE(std::filesystem::exists(channel.socket_file));
  }
  Launches launches;
  auto instance = become(channel, launches);
  ASSERT_TRUE(instance);
  EXPECT_TRUE(handed_over(single_instance::claim(channel, launch_with({"fennowick", "a.md"}), {})));
  ASSERT_TRUE(launches.at(0).has_value());

  // Once it lets go, the next launch runs as the instance itself.
  instance->release();
  // The instance object is still in scope here, so it is release() and not the destructor that
  // removed the file and freed the lock.
  EXPECT_FALSE(std::filesystem::exists(channel.socket_file));
  Launches next;
  EXPECT_TRUE(become(channel, next));
}

TEST_F(SingleInstance, AHolderThatNeverAnswersIsNotJoinedByASecondInstance) {
  auto channel = file_channel();
  // The lock held and the socket taken by something that accepts and never answers.
  int lock = ::open(channel.lock_file.c_str(), O_RDWR | O_CREAT, 0600);
  // flock belongs to the open file, not to the process. The lock file opened again inside claim
  // therefore meets this lock as if another process held it.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, channel.socket_file.c_str());
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(socket, 4), 0);
  std::atomic<bool> stop{false};
  // Accepted connections stay open until the end. Closing them would show the waiting launch an
  // end of stream, not the silence that is wanted here.
  std::thread holder([&] {
    std::vector<int> accepted;
    while (!stop) {
      int connection = ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK);
      if (connection >= 0) accepted.push_back(connection);
      std::this_thread::sleep_for(milliseconds(5));
    }
    for (int fd : accepted) ::close(fd);
  });
  ::fcntl(socket, F_SETFL, O_NONBLOCK);

  auto started = Clock::now();
  auto claimed = single_instance::claim(channel, launch_with({"fennowick", "a.md"}), {}, kShortLimit);
  auto waited = Clock::now() - started;
  auto* refused = std::get_if<single_instance::Refused>(&claimed);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->message, "Fennowick is already running but did not answer");
  EXPECT_THAT(refused->detail, HasSubstr("did not answer within 400 ms"));
  // The lower bound shows that the launch waited its full limit before giving up; the upper one
  // leaves 1500 ms of slack for a slow machine.
  EXPECT_GE(waited, kShortLimit);
  EXPECT_LT(waited, kShortLimit + milliseconds(1500));

  // Nobody listening while the lock is held: the same answer, after the same wait.
  stop = true;
  // The thread still uses the socket, so it has to end before the socket is closed.
  holder.join();
  ::close(socket);
  ::unlink(channel.socket_file.c_str());
  claimed = single_instance::claim(channel, launch_with({"fennowick"}), {}, kShortLimit);
  ASSERT_TRUE(std::holds_alternative<single_instance::Refused>(claimed));
  ::close(lock);
}

TEST_F(SingleInstance, ASilentPeerOrABusyInstanceDoesNotHoldUpTheLaunchesBehindIt) {
  auto channel = file_channel();
  std::promise<void> release_routing;
  // A shared future, because the callback may wait on it once for each launch, and a plain future
  // can be read only once.
  auto routing_released = release_routing.get_future().share();
  std::atomic<int> routed{0};
  auto claimed = single_instance::claim(channel, launch_with({"fennowick"}),
                                        [&, routing_released](std::vector<std::string>, std::string) {
                                          ++routed;
                                          routing_released.wait();  // a busy main thread
                                        });
  auto instance = std::move(std::get<std::unique_ptr<single_instance::Instance>>(claimed));

  // Connected, half a message sent, then silence.
  int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, channel.socket_file.c_str());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Two bytes and then nothing: the instance is left waiting for the rest of the message on this
  // connection.
  ASSERT_EQ(::send(silent, "\0\0", 2, 0), 2);

  // The first launch leaves the callback stuck, and the two after it must be acknowledged all the
  // same. The answer therefore cannot depend on routing being finished, nor on the silent
  // connection being done.
  for (int i = 0; i < 3; ++i) {
    auto started = Clock::now();
    EXPECT_TRUE(handed_over(single_instance::claim(channel, launch_with({"fennowick", "x.md"}), {}, kShortLimit)));
    // 300 ms is below the limit of 400 ms, so a launch that got through only at the last moment
    // would fail here.
    EXPECT_LT(Clock::now() - started, milliseconds(300)) << "launch " << i;
  }
  // Lets the callback return before the instance is destroyed at the end of the test.
  release_routing.set_value();
  ::close(silent);
}

TEST_F(SingleInstance, AClosedInstanceTakesNoLaunchesUntilItReopensAndReportsWhenRoutingIsDone) {
  auto channel = file_channel();
  std::promise<void> release_routing;
  auto routing_released = release_routing.get_future().share();
  auto claimed =
      single_instance::claim(channel, launch_with({"fennowick"}),
                             [routing_released](std::vector<std::string>, std::string) { routing_released.wait(); });
  auto instance = std::move(std::get<std::unique_ptr<single_instance::Instance>>(claimed));
  // Acknowledged although the callback is still blocked. This is the launch that keeps the
  // instance from being idle further down.
  ASSERT_TRUE(handed_over(single_instance::claim(channel, launch_with({"fennowick", "a.md"}), {})));

  instance->close();
  // Still the instance (the lock is held), but no longer taking launches.
  EXPECT_TRUE(std::holds_alternative<single_instance::Refused>(
      single_instance::claim(channel, launch_with({"fennowick"}), {}, kShortLimit)));

  // The acknowledged launch is still being routed: idle only once it is done.
  std::promise<void> idle;
  auto idle_done = idle.get_future();
  instance->when_idle([&] { idle.set_value(); });
  // A timeout is the expected result: the callback has not returned, so idle must not be reported
  // yet.
  EXPECT_EQ(idle_done.wait_for(milliseconds(200)), std::future_status::timeout);
  release_routing.set_value();
  EXPECT_EQ(idle_done.wait_for(milliseconds(5000)), std::future_status::ready);

  // With nothing in flight, at once.
  bool called = false;
  // A plain bool is enough, because with nothing in flight the function is called before when_idle
  // returns.
  instance->when_idle([&] { called = true; });
  EXPECT_TRUE(called);

  // The lock was kept all along, so reopening only has to take launches again. Routing was
  // released above, so the next callback returns without waiting.
  ASSERT_TRUE(instance->reopen().ok());
  EXPECT_TRUE(handed_over(single_instance::claim(channel, launch_with({"fennowick", "b.md"}), {})));
}

// ---- another account --------------------------------------------------------------------------

// Runs the peer as another account (nobody), reading its report line by line.
class ForeignPeer {
 public:
  // For the mode "send" this runs setpriv with the ids 65534, then the peer program with send and
  // the quoted name. Without as_other_account the setpriv part falls away and the peer keeps the
  // account of the test. The pipe carries what the peer prints.
  ForeignPeer(const std::string& mode, const std::string& name, bool as_other_account = true) {
    std::string command = std::string(as_other_account ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                          FENNOWICK_INSTANCE_PEER + " " + mode + " '" + name + "'";
    pipe_ = ::popen(command.c_str(), "r");
  }
  ~ForeignPeer() { finish(); }

  // Blocks until the peer has printed a line, which also makes it a way to wait for the peer. The
  // newline is cut off; an empty string means the peer has ended or never started.
  std::string line() {
    char buffer[256];
    if (pipe_ == nullptr || std::fgets(buffer, sizeof buffer, pipe_) == nullptr) return "";
    std::string text = buffer;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // pclose waits for the peer to exit. Clearing pipe_ makes a second call harmless, so the
  // destructor may follow an explicit finish(), and the status is remembered. It is -1 if the peer
  // did not exit normally.
  int finish() {
    if (pipe_ == nullptr) return status_;
    int status = ::pclose(pipe_);
    pipe_ = nullptr;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  FILE* pipe_ = nullptr;
  int status_ = -1;
};

// Changing to another user id takes root, and setpriv is the tool that does it.
bool can_run_as_another_account() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

TEST_F(SingleInstance, TheRunningInstanceRefusesALaunchOfAnotherAccount) {
  if (!can_run_as_another_account()) {
    GTEST_SKIP() << "needs root and setpriv to run a peer as another account (setpriv --reuid)";
  }
  // Has to exist before the instance runs, so that the warning checked below is caught.
  LogCapture log;
  auto channel = abstract_channel();  // the channel another account can reach at all
  Launches launches;
  auto instance = become(channel, launches);
  ASSERT_TRUE(instance);

  ForeignPeer foreign("send", channel.abstract_name);
  EXPECT_EQ(foreign.line(), "not acknowledged");
  EXPECT_EQ(foreign.finish(), 3);
  // Refused before routing: the callback never saw the launch.
  EXPECT_EQ(launches.count(), 0u);
  EXPECT_THAT(log.lines_of("fennowick_lib::platform::single_instance"),
              testing::Contains(HasSubstr("WARN Refused a launch of another account (uid 65534")));

  // The control: the same peer as this account is answered and routed.
  ForeignPeer own("send", channel.abstract_name, false);
  EXPECT_EQ(own.line(), "acknowledged");
  auto routed = launches.at(0);
  ASSERT_TRUE(routed.has_value());
  EXPECT_EQ(routed->args, (std::vector<std::string>{"fennowick", "from-another-account.md"}));
}

TEST_F(SingleInstance, ALaunchRefusesToHandOverToAnotherAccountHoldingTheName) {
  if (!can_run_as_another_account()) {
    GTEST_SKIP() << "needs root and setpriv to run a peer as another account (setpriv --reuid)";
  }
  auto channel = abstract_channel();
  ForeignPeer foreign("listen", channel.abstract_name);
  // Waits until the peer really holds the name; otherwise the instance below could take it first.
  ASSERT_EQ(foreign.line(), "listening");

  // The first launch runs, and says plainly that later ones cannot reach it.
  Launches launches;
  // The lock file is in the data folder and free, so the launch becomes the instance even though
  // the name is taken. Only its reach is lost, which unreachable() reports.
  auto instance = become(channel, launches);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->unreachable().has_value());
  EXPECT_EQ(*instance->unreachable(), "another account (uid 65534) holds the single-instance name @" +
                                          channel.abstract_name + ": later launches cannot reach this instance");

  // A later launch finds the lock held and the name another account's: it sends nothing.
  auto claimed = single_instance::claim(channel, launch_with({"fennowick", "secret/plans.md"}, "/home/me"), {});
  // Giving up is the right end here: the lock rules out a second instance, and handing over would
  // show the arguments and folder to another account.
  auto* refused = std::get_if<single_instance::Refused>(&claimed);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->message,
            "Fennowick is already running, but another account (uid 65534) holds its "
            "single-instance channel @" +
                channel.abstract_name + "; the launch is not handed over");
  // Two connections (the instance's check and the launch's), neither sent a byte.
  EXPECT_EQ(foreign.line(), "connections 2 received 0");
}

}  // namespace
