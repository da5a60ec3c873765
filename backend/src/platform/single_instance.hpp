#pragma once
// One running instance per user data folder. The running instance holds a lock file for as long
// as it runs and listens on a Unix socket; a later launch that finds the lock held hands its
// arguments and working directory to it and ends. The socket is a file in a folder of the user's
// runtime folder (mode 0700); without a runtime folder it is an abstract name, which any local
// account could reach, so both ends check that the other runs as the same user (SO_PEERCRED).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace fennowick_lib::platform::single_instance {

using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

// Where the instance of one data folder is found.
struct Channel {
  // The socket file; empty when the channel is the abstract name.
  std::filesystem::path socket_file;
  std::string abstract_name;
  std::filesystem::path lock_file;
  // Why the runtime folder was not used, when it was set but unusable.
  std::optional<std::string> warning;

  // The socket as messages name it: its path, or "@" and the abstract name.
  std::string describe() const;
};

// The channel of `data_dir`: in `runtime_dir`/<identifier> (created with mode 0700) when
// `runtime_dir` is set and usable, else the abstract name with the lock file in `data_dir`.
// Names carry a hash of the data folder, so instances with separate data folders never meet.
Channel channel_for(std::string_view identifier, const std::filesystem::path& data_dir, const char* runtime_dir);

// The running instance's hold on its data folder. Every member is called from one thread (the
// main thread) at a time.
class Instance {
 public:
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Stops taking later launches; launches already acknowledged still reach the callback. The
  // lock stays held, so no other instance starts meanwhile.
  void close();
  // Takes later launches again after close().
  base::Status reopen();
  // Calls `idle` (on whichever thread ends the last one, or at once) when no acknowledged
  // launch is still in its callback.
  void when_idle(std::function<void()> idle);
  // Ends the hold: the listener closes and the lock is given up for the next instance.
  void release();
  // Set when later launches cannot reach this instance, saying why.
  const std::optional<std::string>& unreachable() const;

  struct Parts;
  explicit Instance(std::unique_ptr<Parts> parts);

 private:
  std::unique_ptr<Parts> parts_;
};

// The launch reached the running instance, which acknowledged it.
struct HandedOver {};
// The launch may neither run nor hand over; the text says why, for standard error.
struct Refused {
  std::string message;
  // Longer detail for the log line.
  std::string detail;
};

using Claim = std::variant<HandedOver, std::unique_ptr<Instance>, Refused>;

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
};

// How long a launch waits in all for a running instance, and how long the running instance
// gives a connection to send its message.
inline constexpr std::chrono::milliseconds kAnswerLimit{2000};

// Becomes the running instance (and calls back on a task of the runtime for every later
// launch), or hands `launch` to the running one. Waits at most `limit` for an instance that
// holds the lock but does not answer, then refuses: two instances never share a data folder.
Claim claim(const Channel& channel, const Launch& launch, Callback callback,
            std::chrono::milliseconds limit = kAnswerLimit);

// The text a launch prints when the running instance did not answer.
inline constexpr std::string_view kNoAnswer = "Fennowick is already running but did not answer";

}  // namespace fennowick_lib::platform::single_instance
