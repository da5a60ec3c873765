#pragma once
// The roots met since start-up: vaults resolved before and the folders of files opened by path.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace fennowick_lib::features::workspace::service {

struct RootRegistry {
  std::mutex mutex;
  std::map<std::string, std::filesystem::path> roots;
};

}  // namespace fennowick_lib::features::workspace::service
