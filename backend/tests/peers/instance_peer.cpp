// A stand-in for a process of another account on the single-instance channel, speaking its
// protocol with plain sockets. The tests run it through `setpriv --reuid`.
//
//   instance_peer listen <abstract name>   answers every connection, reports what they sent
//   instance_peer send <abstract name>     hands over a launch and reports whether it was answered

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

socklen_t address_of(const char* name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::size_t length = std::min(std::strlen(name), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name, length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool readable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, milliseconds) > 0;
}

int listen_on(const char* name) {
  int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address;
  socklen_t length = address_of(name, address);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket, 4) != 0) {
    std::printf("bind failed\n");
    return 2;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  // Every connection until none came for two seconds: answers each, counts what they sent.
  std::size_t connections = 0, received = 0;
  while (readable(socket, connections == 0 ? 10000 : 2000)) {
    int connection = ::accept(socket, nullptr, nullptr);
    ++connections;
    char buffer[4096];
    while (readable(connection, 300)) {
      ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      received += static_cast<std::size_t>(count);
    }
    ::send(connection, "K", 1, MSG_NOSIGNAL);
    ::close(connection);
  }
  std::printf("connections %zu received %zu\n", connections, received);
  return 0;
}

int send_to(const char* name) {
  int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address;
  socklen_t length = address_of(name, address);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    std::printf("connect failed\n");
    return 2;
  }
  std::string text = R"({"args":["fennowick","from-another-account.md"],"cwd":"/"})";
  std::uint32_t length_be = htonl(static_cast<std::uint32_t>(text.size()));
  ::send(socket, &length_be, sizeof length_be, MSG_NOSIGNAL);
  ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
  char reply = 0;
  if (readable(socket, 3000) && ::recv(socket, &reply, 1, 0) == 1 && reply == 'K') {
    std::printf("acknowledged\n");
    return 0;
  }
  std::printf("not acknowledged\n");
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  std::string mode = argv[1];
  if (mode == "listen") return listen_on(argv[2]);
  if (mode == "send") return send_to(argv[2]);
  return 64;
}
