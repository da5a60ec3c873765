#pragma once
// The Settings window's pending navigation target, taken by that window's page.

#include <mutex>
#include <optional>

#include "shared/json/value.hpp"

namespace fennowick_lib::features::workspace::settings_targets {

struct SettingsTargets {
  std::mutex mutex;
  std::optional<shared::json::Json> pending;
};

}  // namespace fennowick_lib::features::workspace::settings_targets
