// Watches a vault under a watch limit of its own, to show what the watcher does when the limit
// runs out. Run it in a fresh user namespace (`unshare -U -r`), whose inotify limit it lowers
// without touching the machine's.
//
//   watch_limit_peer <vault folder> <watches>
//
// Prints "start: ok" or "start: {error}". Once started, it makes the folders "x" and "y" in the
// vault, waits for the watcher to report "y", and prints the watcher's warnings as "log: {line}".
// Exits with 3 when the limit cannot be set.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "features/watcher/registry.hpp"
#include "features/watcher/service.hpp"
#include "features/workspace/service.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace workspace = fennowick_lib::features::workspace::service;
namespace watcher = fennowick_lib::features::watcher;
namespace support = fennowick_lib::test_support;

namespace {

bool reported(const support::FakeApp& app, const std::string& folder) {
  for (const auto& event : app.events()) {
    if (event.event == "vault_fs_event" && event.payload.contains("folder_path") &&
        event.payload["type"] == "folder_added" && event.payload["folder_path"] == folder) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <vault folder> <watches>\n", argv[0]);
    return 2;
  }
  std::filesystem::path vault = argv[1];
  {
    std::ofstream limit("/proc/sys/user/max_inotify_watches");
    limit << argv[2] << "\n";
    limit.flush();
    if (!limit) {
      std::fprintf(stderr, "cannot set the watch limit of this user namespace\n");
      return 3;
    }
  }
  support::LogCapture log;
  auto& app = support::FakeApp::leaked();
  app.manage_new<workspace::RootRegistry>();
  app.manage_new<watcher::WatcherRegistry>();
  std::string id = "limits";
  workspace::register_root(app, id, vault);
  auto started = watcher::service::watch_vault_sync(app, "main", id);
  std::printf("start: %s\n", started ? "ok" : started.error().c_str());
  if (!started) return 0;
  std::filesystem::create_directory(vault / "x");
  std::filesystem::create_directory(vault / "y");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reported(app, "y") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const auto& line : log.lines_of("fennowick_lib::features::watcher::service")) {
    if (line.starts_with("WARN ")) std::printf("log: %s\n", line.c_str());
  }
  return 0;
}
