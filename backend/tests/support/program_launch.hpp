#pragma once
// Runs the built executable in a clean environment whose user folders all lie inside a test
// folder, and collects what it printed.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fennowick_lib::test_support {

struct LaunchOutcome {
  int status = -1;  // the exit status, -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// `env` adds NAME=value entries to the clean environment.
inline LaunchOutcome launch_program(const std::filesystem::path& root, const std::filesystem::path& cwd,
                                    const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  std::filesystem::path err_file = root / ".launch-stderr";
  std::string command =
      "cd " + quoted(cwd.string()) + " && env -i PATH=/usr/bin:/bin HOME=" + quoted((root / "home").string()) +
      " XDG_DATA_HOME=" + quoted((root / "data").string()) + " XDG_STATE_HOME=" + quoted((root / "state").string()) +
      " XDG_CONFIG_HOME=" + quoted((root / "config").string()) + " XDG_CACHE_HOME=" + quoted((root / "cache").string());
  for (const auto& entry : env) command += " " + quoted(entry);
  command += " timeout 60 " + quoted(FENNOWICK_BINARY);
  for (const auto& arg : args) command += " " + quoted(arg);
  command += " 2>" + quoted(err_file.string());
  LaunchOutcome outcome;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return outcome;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, child)) outcome.out.append(buffer, read);
  int status = ::pclose(child);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_file, std::ios::binary);
  std::stringstream text;
  text << err.rdbuf();
  outcome.err = text.str();
  std::filesystem::remove(err_file);
  return outcome;
}

}  // namespace fennowick_lib::test_support
