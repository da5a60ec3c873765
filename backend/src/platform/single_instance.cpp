/*
 * Keeps one running instance per channel: a file lock decides who is first, and a Unix socket
 * carries later launches to it. In claim, the process that gets the lock binds the socket and
 * starts a Listener thread; one that does not sends its launch through hand_off_once until it is
 * acknowledged, refused or out of time. The listener acknowledges a message before handling it,
 * then runs the callback on the runtime's task pool while Handling counts the unfinished ones. The
 * socket must go before the lock does, because holding the lock is what entitles a process to
 * replace the socket file.
 */
#include "platform/single_instance.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/json/parse.hpp"
#include "base/json/value.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"

namespace fennowick_lib::platform::single_instance {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSingleInstanceLog = "fennowick_lib::platform::single_instance";
// A launch's arguments and folder; the kernel's own limit on arguments is far below this.
constexpr std::uint32_t kMaxMessage = 4 * 1024 * 1024;
constexpr char kAcknowledge = 'K';
// Connections read at the same time; one more is refused at once.
constexpr std::size_t kMaxConnections = 16;
// Between two tries of a launch that found the lock held but nobody listening.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// Owns one descriptor and closes it when destroyed; -1 means none. Declaring the move operations
// removes copying, so no two objects close the same descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this test, moving an object onto itself would close its descriptor and leave it
    // empty.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Peer {
  uid_t uid = 0;
  pid_t pid = 0;
};

// The kernel supplies these credentials, not the peer's message. Nothing is returned when they
// cannot be read, and same_user counts that as a different user.
std::optional<Peer> peer_of(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return Peer{credentials.uid, credentials.pid};
}

bool same_user(const std::optional<Peer>& peer) { return peer && peer->uid == ::geteuid(); }

// Gives each data folder its own socket and lock names. The path is hashed as spelled, so two
// spellings of one folder give different names; the result is padded to 16 hex digits.
std::string hash_of(const std::filesystem::path& data_dir) {
  // FNV-1a: stable across builds and processes.
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : data_dir.string()) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return fmt::format("{:016x}", hash);
}

// A folder only this user may enter: made with mode 0700, or an existing one of this user's
// whose mode is narrowed to 0700.
base::Status private_folder(const std::filesystem::path& folder) {
  // An existing entry is no error yet: the steps below check what it is and whose it is.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::fail(fmt::format("{} cannot be made: {}", folder.string(), base::storage::io_error_text(errno)));
  }
  // Owner and mode are read and changed through this one descriptor, so the checks and the change
  // concern the same folder even if the name is switched in between. O_NOFOLLOW refuses a symbolic
  // link in the last place.
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0) {
    return base::fail(fmt::format("{} is not a folder: {}", folder.string(), base::storage::io_error_text(errno)));
  }
  if (status.st_uid != ::geteuid()) {
    return base::fail(fmt::format("{} belongs to another account (uid {})", folder.string(), status.st_uid));
  }
  // 077 selects the group and other bits: a folder with mode 0755 gives 055 and is narrowed, one
  // with 0700 gives 0 and is left alone.
  if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    return base::fail(
        fmt::format("{} cannot be made private: {}", folder.string(), base::storage::io_error_text(errno)));
  }
  return {};
}

// Fills in the address for bind or connect and returns its exact length. A socket file takes
// precedence; the abstract name is used only when there is none.
socklen_t address_of(const Channel& channel, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (!channel.socket_file.empty()) {
    const std::string& path = channel.socket_file.native();
    std::memcpy(address.sun_path, path.data(), path.size());  // channel_for checked the length
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  }
  // Abstract namespace: a leading NUL, then the name.
  std::size_t length = std::min(channel.abstract_name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, channel.abstract_name.data(), length);
  // The length must be exact, since trailing zero bytes would count as part of an abstract name. A
  // name of 5 bytes gives the offset of sun_path plus 6.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int milliseconds_until(Clock::time_point deadline) {
  // Rounds up, so that a remaining 0.4 ms waits 1 ms instead of polling in a tight loop with 0. A
  // deadline already passed becomes 0, because poll takes a negative timeout as endless.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// Waits until the socket is ready for `events` or the deadline passes; false on the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, events, 0};
    // The timeout is worked out anew each round, so interruptions by signals do not extend the
    // wait.
    int ready = ::poll(&entry, 1, milliseconds_until(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the next call reports the error
  }
}

// Builds the message: a 4-byte length in network byte order, then the JSON text. A text of 300
// bytes is preceded by 00 00 01 2C and makes 304 bytes in all.
std::string encode(const Launch& launch) {
  base::json::Json message = {{"args", base::json::Json::array()}, {"cwd", base::text::to_utf8_lossy(launch.cwd)}};
  for (const auto& arg : launch.args) message["args"].push_back(base::text::to_utf8_lossy(arg));
  std::string text = message.dump();
  std::uint32_t length_be = htonl(static_cast<std::uint32_t>(text.size()));
  return std::string(reinterpret_cast<const char*>(&length_be), sizeof length_be) + text;
}

std::optional<Launch> decode(std::string_view text) {
  auto value = base::json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  Launch launch;
  // A missing key or a value of the wrong type throws. Caught here, it only makes the message
  // invalid; escaping from the listener's thread it would end the process.
  try {
    for (const auto& arg : value->at("args")) launch.args.push_back(arg.get<std::string>());
    launch.cwd = value->at("cwd").get<std::string>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return launch;
}

// ---- a later launch -------------------------------------------------------------------------

enum class Outcome { Acknowledged, NoListener, Foreign, Silent };

// The result of one try. claim repeats only after NoListener; the other outcomes end its loop. The
// peer is kept for the uid or pid in the refusal texts.
struct Attempt {
  Outcome outcome;
  std::optional<Peer> peer;
};

// One try to reach the listener and have the launch acknowledged before the deadline.
Attempt hand_off_once(const Channel& channel, const std::string& message, Clock::time_point deadline) {
  // Non-blocking, so that waiting happens only in wait_for, which keeps to the deadline.
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return {Outcome::NoListener, std::nullopt};
  sockaddr_un address;
  socklen_t length = address_of(channel, address);
  // Refused, missing, or a full backlog (EAGAIN): nobody takes the launch just now.
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return {Outcome::NoListener, std::nullopt};
  }
  auto peer = peer_of(socket.get());
  // Never hand a launch's arguments and folder to another account's listener.
  if (!same_user(peer)) return {Outcome::Foreign, peer};

  std::size_t sent = 0;
  while (sent < message.size()) {
    // send may take only part of the message, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error instead of a SIGPIPE that could end the process.
    ssize_t written = ::send(socket.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(socket.get(), POLLOUT, deadline)) return {Outcome::Silent, peer};
      continue;
    }
    return {Outcome::NoListener, peer};
  }
  while (true) {
    char reply = 0;
    ssize_t received = ::recv(socket.get(), &reply, 1, 0);
    if (received == 1) return {reply == kAcknowledge ? Outcome::Acknowledged : Outcome::NoListener, peer};
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The connection was made but no answer came in time, which is reported apart from a missing
      // listener so that the refusal can name the process.
      if (!wait_for(socket.get(), POLLIN, deadline)) return {Outcome::Silent, peer};
      continue;
    }
    // Closed before answering: the listener is closing, or it dropped this connection.
    return {Outcome::NoListener, peer};
  }
}

// ---- the running instance -------------------------------------------------------------------

// What the listener's thread and the callbacks' tasks share with the instance.
struct Handling {
  // Runs on the task pool's threads, so several launches may be in it at the same time.
  Callback callback;
  std::mutex mutex;
  // Launches acknowledged whose callback has not ended yet; guarded by the mutex, as is idle.
  std::size_t busy = 0;
  // A single slot: a second when_idle call while launches are busy replaces the function still
  // waiting.
  std::function<void()> idle;

  void started() {
    std::lock_guard lock(mutex);
    ++busy;
  }

  void finished() {
    std::function<void()> run;
    {
      std::lock_guard lock(mutex);
      // Emptying the slot makes the function run once. It is called after the mutex is released,
      // so it may itself call when_idle without a deadlock.
      if (--busy == 0) run = std::exchange(idle, nullptr);
    }
    if (run) run();
  }

  // Runs the function on the caller's thread when nothing is busy, otherwise later on the thread
  // that finishes the last launch.
  void when_idle(std::function<void()> then) {
    {
      std::lock_guard lock(mutex);
      if (busy > 0) {
        idle = std::move(then);
        return;
      }
    }
    then();
  }
};

// Reads every connection at once on one thread, so a slow or silent peer never holds up the
// launches behind it; acknowledges each message as soon as it is read whole.
class Listener {
 public:
  Listener(Fd socket, std::filesystem::path socket_file, std::shared_ptr<Handling> handling)
      : socket_(std::move(socket)),
        socket_file_(std::move(socket_file)),
        handling_(std::move(handling)),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, once the other members are initialised, because run uses them at once.
    thread_ = std::thread([this] { run(); });
  }

  // Stops at once: connections not yet read whole are dropped (their launches try again), and
  // the socket file goes.
  ~Listener() {
    // Writing to the eventfd makes it readable, which wakes the poll in run and ends its loop.
    std::uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) < 0) {
      // The thread still ends when the socket closes below; nothing else can be done.
    }
    // After the join the socket is closed and its file removed, so whoever destroyed the listener
    // may then give up the lock.
    thread_.join();
  }

  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  struct Connection {
    Fd fd;
    std::string data;
    // Set once on accepting and not extended by later bytes, so a peer that trickles data is still
    // dropped in time.
    Clock::time_point deadline;
  };

  void run() {
    std::vector<Connection> connections;
    while (true) {
      // The order matters: the wake event is entry 0, the listening socket entry 1, and connection
      // i is entry i + 2.
      std::vector<pollfd> polled = {{wake_.get(), POLLIN, 0}, {socket_.get(), POLLIN, 0}};
      // Without connections poll waits with no limit; otherwise it wakes for the nearest deadline.
      int timeout = -1;
      for (const auto& connection : connections) {
        polled.push_back({connection.fd.get(), POLLIN, 0});
        int left = milliseconds_until(connection.deadline);
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
      int ready = ::poll(polled.data(), polled.size(), timeout);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && polled[0].revents != 0) break;
      auto now = Clock::now();
      for (std::size_t i = 0; i < connections.size(); ++i) {
        bool keep = connections[i].deadline > now;
        if (keep && polled[i + 2].revents != 0) keep = read_from(connections[i]);
        // Only closes the descriptor. Erasing here would shift the connections against their poll
        // entries, so that waits until the loop is over.
        if (!keep) connections[i].fd.reset();
      }
      std::erase_if(connections, [](const Connection& connection) { return !connection.fd.valid(); });
      // New connections come last, as they have no entry in this round's poll list, and after the
      // erasing, which may have freed places.
      if (ready > 0 && (polled[1].revents & POLLIN) != 0) accept_all(connections);
    }
    socket_.reset();
    if (!socket_file_.empty()) ::unlink(socket_file_.c_str());
  }

  // Takes every pending connection and returns when accept4 reports that none is left, which needs
  // a non-blocking listening socket.
  void accept_all(std::vector<Connection>& connections) {
    while (true) {
      Fd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!connection.valid()) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      auto peer = peer_of(connection.get());
      if (!same_user(peer)) {
        if (peer) {
          log::warn(kSingleInstanceLog, "Refused a launch of another account (uid {}, pid {})", peer->uid, peer->pid);
        } else {
          log::warn(kSingleInstanceLog, "Refused a launch whose account could not be told");
        }
        continue;
      }
      if (connections.size() >= kMaxConnections) {
        log::warn(kSingleInstanceLog, "Refused a launch: {} others are still being read", connections.size());
        // The descriptor closes as it leaves scope. The sender sees a connection closed without an
        // answer and tries again while its time lasts.
        continue;
      }
      connections.push_back(Connection{std::move(connection), {}, Clock::now() + kAnswerLimit});
    }
  }

  // Reads what has arrived; false once the connection is done with (answered or dropped).
  bool read_from(Connection& connection) {
    char buffer[65536];
    while (true) {
      ssize_t received = ::recv(connection.fd.get(), buffer, sizeof buffer, 0);
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      // Zero means the peer closed before its message was whole.
      if (received <= 0) return false;
      connection.data.append(buffer, static_cast<std::size_t>(received));
      // Even the 4 length bytes may arrive in pieces, so nothing is decoded until they are all
      // there.
      if (connection.data.size() < sizeof(std::uint32_t)) continue;
      std::uint32_t length_be = 0;
      std::memcpy(&length_be, connection.data.data(), sizeof length_be);
      std::uint32_t length = ntohl(length_be);
      // Checked as soon as the length is known, so an oversized message is not gathered first.
      if (length > kMaxMessage) return false;
      if (connection.data.size() < sizeof length_be + length) continue;
      answer(connection, std::string_view(connection.data).substr(sizeof length_be, length));
      return false;
    }
  }

  void answer(Connection& connection, std::string_view message) {
    auto launch = decode(message);
    if (!launch) return;
    // Acknowledged here, before routing: a busy instance is never taken for a silent one.
    if (::send(connection.fd.get(), &kAcknowledge, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return;
    // Counted before the task is posted, so when_idle cannot find the count at zero while an
    // acknowledged launch waits for a thread.
    handling_->started();
    // The task shares ownership of the handling, which therefore outlives the listener and the
    // instance if a callback is still running.
    runtime::spawn([handling = handling_, launch = std::move(*launch)]() mutable {
      // The destructor lowers the count even when the callback throws; otherwise a function passed
      // to when_idle would never run.
      struct Finished {
        Handling& handling;
        ~Finished() { handling.finished(); }
      } finished{*handling};
      handling->callback(std::move(launch.args), std::move(launch.cwd));
    });
  }

  Fd socket_;
  std::filesystem::path socket_file_;
  std::shared_ptr<Handling> handling_;
  Fd wake_;
  std::thread thread_;
};

// Binds the channel's socket; the caller holds the lock, so a socket file left there is stale.
base::Result<Fd> bind_channel(const Channel& channel, int& error_number) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Saved before a later call can overwrite it; the value means something only when this function
  // fails.
  error_number = errno;
  if (!socket.valid()) return base::fail(base::storage::io_error_text(error_number));
  // bind refuses a path that already exists, so the file goes first. A missing file is the normal
  // case after a clean end.
  if (!channel.socket_file.empty() && ::unlink(channel.socket_file.c_str()) != 0 && errno != ENOENT) {
    error_number = errno;
    return base::fail(fmt::format("the stale socket {} cannot be removed: {}", channel.socket_file.string(),
                                  base::storage::io_error_text(error_number)));
  }
  sockaddr_un address;
  socklen_t length = address_of(channel, address);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket.get(), 32) != 0) {
    error_number = errno;
    return base::fail(base::storage::io_error_text(error_number));
  }
  if (!channel.socket_file.empty()) ::chmod(channel.socket_file.c_str(), 0600);
  return socket;
}

// Who holds an abstract name this instance could not bind.
std::string holder_of(const Channel& channel) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address;
  socklen_t length = address_of(channel, address);
  std::optional<Peer> peer;
  // Connects only to learn who is listening and sends nothing. If that fails, the text names the
  // channel without a pid or uid.
  if (socket.valid() && ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
    peer = peer_of(socket.get());
  }
  if (!peer) return fmt::format("another process holds the single-instance name {}", channel.describe());
  if (peer->uid != ::geteuid()) {
    return fmt::format("another account (uid {}) holds the single-instance name {}", peer->uid, channel.describe());
  }
  return fmt::format("another process (pid {}) holds the single-instance name {}", peer->pid, channel.describe());
}

}  // namespace

std::string Channel::describe() const { return socket_file.empty() ? "@" + abstract_name : socket_file.string(); }

// Prefers a socket file and lock in a private folder below the runtime folder, and falls back to
// the abstract name with the lock in the data folder. A null or empty runtime_dir falls back
// without a warning; an unusable one leaves the reason in it.
Channel channel_for(std::string_view identifier, const std::filesystem::path& data_dir, const char* runtime_dir) {
  std::string hash = hash_of(data_dir);
  Channel channel;
  channel.abstract_name = fmt::format("{}.single-instance.{}.{}", identifier, ::geteuid(), hash);
  if (runtime_dir != nullptr && *runtime_dir != '\0') {
    std::filesystem::path folder = std::filesystem::path(runtime_dir) / std::string(identifier);
    std::filesystem::path socket_file = folder / (hash + ".sock");
    // One byte must remain for the closing NUL: with room for 108 bytes, a path of 107 fits and
    // one of 108 does not.
    if (socket_file.native().size() >= sizeof(sockaddr_un::sun_path)) {
      channel.warning = fmt::format("the runtime folder's path is too long for a socket: {}", socket_file.string());
    } else if (auto prepared = private_folder(folder); !prepared) {
      channel.warning = prepared.error();
    } else {
      channel.socket_file = std::move(socket_file);
      channel.lock_file = folder / (hash + ".lock");
      return channel;
    }
  }
  channel.lock_file = data_dir / ".single-instance.lock";
  return channel;
}

// Members are destroyed in reverse order, so the listener would go before the lock here too.
struct Instance::Parts {
  Channel channel;
  Fd lock;
  std::shared_ptr<Handling> handling;
  std::unique_ptr<Listener> listener;
  // Set when this process holds the lock but could not bind its socket: it runs, and later
  // launches get no answer.
  std::optional<std::string> unreachable;
};

Instance::Instance(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Instance::~Instance() { release(); }

// Stops listening but keeps the lock, so launches arriving now find nobody and retry until reopen
// is called or their time is up.
void Instance::close() { parts_->listener.reset(); }

base::Status Instance::reopen() {
  if (parts_->listener || parts_->unreachable) return {};
  // Without the lock another process may be the instance by now, and binding would remove its
  // socket file.
  if (!parts_->lock.valid()) return base::fail("the instance has given up its lock");
  int error_number = 0;
  auto bound = bind_channel(parts_->channel, error_number);
  if (!bound) return std::move(bound).take_error();
  parts_->listener =
      std::make_unique<Listener>(std::move(bound).value(), parts_->channel.socket_file, parts_->handling);
  return {};
}

void Instance::when_idle(std::function<void()> idle) { parts_->handling->when_idle(std::move(idle)); }

void Instance::release() {
  // The listener's thread removes the socket file. If the lock went first, a new instance could
  // bind in between and lose its fresh file.
  parts_->listener.reset();
  parts_->lock.reset();
}

const std::optional<std::string>& Instance::unreachable() const { return parts_->unreachable; }

Claim claim(const Channel& channel, const Launch& launch, Callback callback, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::error_code ignored;
  // The error is ignored because a missing folder makes the open below fail, and that is reported.
  std::filesystem::create_directories(channel.lock_file.parent_path(), ignored);
  // The lock on the file counts, not its existence, so the file may stay behind. The kernel drops
  // the lock when the process ends, even after a crash, and O_CLOEXEC keeps it from programs
  // started later.
  Fd lock(::open(channel.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) {
    std::string why = base::storage::io_error_text(errno);
    return Refused{
        fmt::format("Fennowick cannot start: its lock file {} cannot be opened: {}", channel.lock_file.string(), why),
        ""};
  }
  std::string message = encode(launch);
  std::optional<Peer> silent;
  while (true) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      std::string why = base::storage::io_error_text(errno);
      return Refused{
          fmt::format("Fennowick cannot start: its lock file {} cannot be locked: {}", channel.lock_file.string(), why),
          ""};
    }
    // Another instance runs (or is just starting or ending): hand the launch to it.
    auto attempt = hand_off_once(channel, message, deadline);
    if (attempt.outcome == Outcome::Acknowledged) return HandedOver{};
    if (attempt.outcome == Outcome::Foreign) {
      std::string holder = attempt.peer ? fmt::format("another account (uid {})", attempt.peer->uid)
                                        : std::string("a process whose account could not be told");
      return Refused{fmt::format("Fennowick is already running, but {} holds its single-instance channel {}; "
                                 "the launch is not handed over",
                                 holder, channel.describe()),
                     ""};
    }
    if (attempt.outcome == Outcome::Silent) {
      silent = attempt.peer;
      break;
    }
    if (Clock::now() >= deadline) break;
    // Pauses for 20 ms or for what is left of the limit, whichever is shorter.
    std::this_thread::sleep_for(std::min<Clock::duration>(kRetryPause, deadline - Clock::now()));
  }
  // One last try, as the other instance may have ended while its answer was awaited. When the loop
  // ended by getting the lock, locking the same descriptor again simply succeeds.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    std::string who = silent ? fmt::format(" (pid {})", silent->pid) : std::string();
    return Refused{std::string(kNoAnswer),
                   fmt::format("The running instance{} did not answer within {} ms on {}; not starting a second one",
                               who, limit.count(), channel.describe())};
  }

  auto parts = std::make_unique<Instance::Parts>();
  parts->channel = channel;
  parts->lock = std::move(lock);
  parts->handling = std::make_shared<Handling>();
  parts->handling->callback = std::move(callback);
  int error_number = 0;
  auto bound = bind_channel(channel, error_number);
  if (bound) {
    parts->listener = std::make_unique<Listener>(std::move(bound).value(), channel.socket_file, parts->handling);
  } else if (channel.socket_file.empty() && error_number == EADDRINUSE) {
    parts->unreachable = holder_of(channel) + ": later launches cannot reach this instance";
  } else {
    parts->unreachable = fmt::format(
        "the single-instance socket {} cannot be used: {}; later launches cannot "
        "reach this instance",
        channel.describe(), bound.error());
  }
  return std::make_unique<Instance>(std::move(parts));
}

}  // namespace fennowick_lib::platform::single_instance
