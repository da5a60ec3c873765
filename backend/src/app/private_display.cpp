/*
 * Starts a private Xvfb server for a process without a display and cleans up after it.
 * PrivateDisplay::start() writes a cookie file in a fresh folder, forks the server and waits on a
 * pipe for its display number, then sets DISPLAY and XAUTHORITY so that later X clients of this
 * process find it. The object owns the child's pid and the folder. It gives them up through
 * stop(), which waits for the server to end, or leave_to_exit(), which leaves the server to the
 * signal sent when its parent dies.
 */
#include "app/private_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/storage/io_error.hpp"

namespace fennowick_lib::app {

namespace {

// Bounds the whole wait for the display number; the error text in read_display_number() spells out
// the same 15 s.
constexpr auto kStartLimit = std::chrono::seconds(15);

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Returns the first executable match in PATH order, or an empty path when there is none. Empty
// entries, which a shell takes as the current folder, are skipped.
std::filesystem::path find_on_path(const std::string& program) {
  std::string path = env_or_empty("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(folder) / program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// Writes a two-byte length, high byte first, then the bytes: the 18 characters of
// "MIT-MAGIC-COOKIE-1" follow 0x00 0x12. An empty field is just two zero bytes.
void put_field(std::string& out, std::string_view bytes) {
  out.push_back(static_cast<char>((bytes.size() >> 8) & 0xff));
  out.push_back(static_cast<char>(bytes.size() & 0xff));
  out.append(bytes);
}

// One Xauthority entry that matches any address and display number (FamilyWild, empty
// number), holding a fresh MIT-MAGIC-COOKIE-1: the server reads the cookie from it and clients
// find it whatever display number the server picks.
base::Status write_cookie_file(const std::filesystem::path& file) {
  std::array<unsigned char, 16> cookie{};
  std::ifstream random("/dev/urandom", std::ios::binary);
  if (!random.read(reinterpret_cast<char*>(cookie.data()), cookie.size())) {
    return base::fail("cannot read /dev/urandom for the display's cookie");
  }
  std::string entry;
  entry.push_back(static_cast<char>(0xff));
  entry.push_back(static_cast<char>(0xff));
  put_field(entry, "");
  put_field(entry, "");
  put_field(entry, "MIT-MAGIC-COOKIE-1");
  put_field(entry, std::string_view(reinterpret_cast<const char*>(cookie.data()), cookie.size()));
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("cannot write the display's cookie: " + base::storage::io_error_text(errno));
  bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  if (!written) return base::fail("cannot write the display's cookie");
  return {};
}

// Reads the display number Xvfb writes to its -displayfd, up to its newline.
base::Result<std::string> read_display_number(int fd, pid_t child) {
  std::string number;
  auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (true) {
    // Worked out anew each round, so interrupted polls and partial reads use up the one limit
    // instead of restarting it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return base::fail("Xvfb did not start within 15 s");
    pollfd waiting{fd, POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[32];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file needs every write end closed, which is why start() closes the parent's copy
    // before it calls this. Status 127 is what the forked child exits with when execv fails.
    if (got <= 0) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return base::fail("Xvfb could not be run");
      }
      return base::fail("Xvfb ended before it reported its display");
    }
    number.append(buffer, static_cast<std::size_t>(got));
    // The number may come in pieces: "1" and then "07" with the newline give "107".
    if (auto newline = number.find('\n'); newline != std::string::npos) {
      number.resize(newline);
      if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return base::fail("Xvfb reported no display number");
      }
      return number;
    }
  }
}

}  // namespace

bool has_display() { return !env_or_empty("DISPLAY").empty() || !env_or_empty("WAYLAND_DISPLAY").empty(); }

// Each failure after mkdtemp removes the folder again. On Linux the parent-death signal follows
// the thread that forks, so call this from one that lasts as long as the display is needed.
base::Result<PrivateDisplay> PrivateDisplay::start() {
  std::filesystem::path program = find_on_path("Xvfb");
  if (program.empty()) {
    return base::fail("no display is set and Xvfb was not found to render without one (install the xvfb package)");
  }
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  std::string pattern = (temp / "fennowick-display.XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return base::fail("cannot create a folder for the display: " + base::storage::io_error_text(errno));
  }
  std::filesystem::path folder = pattern;
  std::filesystem::path cookie = folder / "Xauthority";
  if (auto written = write_cookie_file(cookie); !written) {
    std::filesystem::remove_all(folder, error);
    return std::move(written).take_error();
  }

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::filesystem::remove_all(folder, error);
    return base::fail("cannot start Xvfb: " + base::storage::io_error_text(errno));
  }
  std::string fd_text = std::to_string(pipe_fds[1]);
  std::vector<std::string> args = {program.string(), "-displayfd",    fd_text,   "-nolisten", "tcp",
                                   "-auth",          cookie.string(), "-screen", "0",         "1280x1024x24"};
  // Built before the fork: the child may not allocate, since another thread could have held the
  // allocator's lock at that moment. The pointers refer into args, which must stay unchanged until
  // exec.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child < 0) {
    // Saved first, as the clean-up calls can overwrite errno.
    int saved = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    std::filesystem::remove_all(folder, error);
    return base::fail("cannot start Xvfb: " + base::storage::io_error_text(saved));
  }
  if (child == 0) {
    // Only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent pid shows it.
    if (::getppid() != parent) ::_exit(1);
    int flags = ::fcntl(pipe_fds[1], F_GETFD);
    ::fcntl(pipe_fds[1], F_SETFD, flags & ~FD_CLOEXEC);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  auto number = read_display_number(pipe_fds[0], child);
  ::close(pipe_fds[0]);
  // Takes ownership before the check, so that stop() removes the folder on failure too.
  PrivateDisplay display(child, number ? ":" + *number : std::string(), folder);
  if (!number) {
    display.stop();
    return std::move(number).take_error();
  }
  ::setenv("DISPLAY", display.display_.c_str(), 1);
  ::setenv("XAUTHORITY", cookie.c_str(), 1);
  return display;
}

// The source is emptied so that its destructor neither signals the server nor deletes the folder,
// both now owned here.
PrivateDisplay::PrivateDisplay(PrivateDisplay&& other) noexcept
    : pid_(other.pid_), display_(std::move(other.display_)), folder_(std::move(other.folder_)) {
  other.pid_ = -1;
  other.folder_.clear();
}

PrivateDisplay::~PrivateDisplay() { stop(); }

// Can be called again: pid_ is then -1 and folder_ empty, so nothing is signalled or removed
// twice.
void PrivateDisplay::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Reaped so that nothing of it is left once this returns; it ends at once on SIGTERM.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid gives 0 while the server still runs. It is asked every 10 ms for up to 5 s, some 500
    // times, before SIGKILL.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(10000);
    }
    pid_ = -1;
  }
  remove_cookie();
}

// Drops the pid so that the destructor neither signals nor waits. The folder goes now because an
// exit through std::_Exit runs no destructor.
void PrivateDisplay::leave_to_exit() {
  pid_ = -1;
  remove_cookie();
}

void PrivateDisplay::remove_cookie() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

}  // namespace fennowick_lib::app
