#pragma once
// What the back end's benchmarks share: generated files, timing and medians, a scratch folder and
// running a peer command.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fennowick_lib::bench {

using Clock = std::chrono::steady_clock;

inline void touch(const std::filesystem::path& path, const char* text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  if (::write(fd, text, std::strlen(text)) < 0) std::perror(path.c_str());
  ::close(fd);
}

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A fresh folder under the system's temporary folder.
inline std::filesystem::path scratch_folder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return std::filesystem::path(pattern);
}

// Runs a shell command that prints one number and gives that number.
inline unsigned long long run_counting(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::perror("popen");
    std::exit(1);
  }
  char buffer[64] = {};
  unsigned long long count = 0;
  if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) count = std::strtoull(buffer, nullptr, 10);
  ::pclose(pipe);
  return count;
}

}  // namespace fennowick_lib::bench
