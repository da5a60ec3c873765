#include "platform/single_instance.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/runtime.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/value.hpp"
#include "shared/text/utf8.hpp"

namespace fennowick_lib::platform::single_instance {

namespace {

constexpr std::uint32_t kMaxMessage = 16 * 1024 * 1024;
constexpr char kAcknowledge = 'K';

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

socklen_t make_address(const std::string& channel, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL, then the name; nothing on disk can go stale.
  std::size_t length = std::min(channel.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, channel.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t received = ::recv(fd, bytes, size, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    bytes += received;
    size -= static_cast<std::size_t>(received);
  }
  return true;
}

void set_timeout(int fd, int seconds) {
  timeval timeout{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

void serve_connection(int fd, const Callback& callback) {
  Socket connection(fd);
  set_timeout(fd, 5);
  std::uint32_t length_be = 0;
  if (!read_all(fd, &length_be, sizeof length_be)) return;
  std::uint32_t length = ntohl(length_be);
  if (length > kMaxMessage) return;
  std::string message(length, '\0');
  if (!read_all(fd, message.data(), length)) return;
  auto value = shared::json::parse(message);
  if (!value || !value->is_object()) return;
  std::vector<std::string> args;
  std::string cwd;
  try {
    for (const auto& arg : value->at("args")) args.push_back(arg.get<std::string>());
    cwd = value->at("cwd").get<std::string>();
  } catch (const std::exception&) {
    return;
  }
  write_all(fd, &kAcknowledge, 1);
  runtime::spawn([callback, args = std::move(args), cwd = std::move(cwd)]() mutable {
    callback(std::move(args), std::move(cwd));
  });
}

}  // namespace

std::string channel_name(std::string_view identifier, const std::filesystem::path& data_dir) {
  // FNV-1a: stable across builds and processes.
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : data_dir.string()) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(identifier) + ".single-instance." + std::to_string(getuid()) + "." + suffix;
}

bool hand_off(const std::string& channel, const std::vector<std::string>& args, const std::string& cwd) {
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return false;
  sockaddr_un address;
  socklen_t length = make_address(channel, address);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
  set_timeout(socket.get(), 5);
  shared::json::Json message = {{"args", shared::json::Json::array()}, {"cwd", shared::text::to_utf8_lossy(cwd)}};
  for (const auto& arg : args) message["args"].push_back(shared::text::to_utf8_lossy(arg));
  std::string text = message.dump();
  std::uint32_t length_be = htonl(static_cast<std::uint32_t>(text.size()));
  if (!write_all(socket.get(), &length_be, sizeof length_be) || !write_all(socket.get(), text.data(), text.size())) {
    return false;
  }
  char reply = 0;
  return read_all(socket.get(), &reply, 1) && reply == kAcknowledge;
}

shared::Status listen(const std::string& channel, Callback callback) {
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return shared::fail(std::strerror(errno));
  sockaddr_un address;
  socklen_t length = make_address(channel, address);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket.get(), 16) != 0) {
    return shared::fail(std::strerror(errno));
  }
  int fd = socket.release();
  std::thread([fd, callback = std::move(callback)] {
    while (true) {
      int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      serve_connection(connection, callback);
    }
  }).detach();
  return {};
}

}  // namespace fennowick_lib::platform::single_instance
