#pragma once
// The `settings_changed` event: which store changed, which keys, and which window changed them,
// so that every other window re-reads those keys and the window that made the change can ignore
// its own echo.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "platform/app_handle.hpp"

namespace fennowick_lib::features::settings::change {

inline constexpr std::string_view kSettingsChangedEvent = "settings_changed";

enum class SettingsScope { Global, Vault };

// "global" or "vault".
std::string_view scope_name(SettingsScope scope);
void to_json(base::json::Json& json, SettingsScope scope);

struct SettingsChange {
  SettingsScope scope = SettingsScope::Global;
  // Nothing for the global store; written as null.
  std::optional<std::string> vault_id;
  // Sorted by bytes, each once.
  std::vector<std::string> keys;
  // The label of the window whose command made the change.
  std::string origin;

  bool operator==(const SettingsChange&) const = default;
};

// {"scope", "vault_id", "keys", "origin"}, in this order.
FENNOWICK_JSON_RECORD(SettingsChange, scope, vault_id, keys, origin)

SettingsChange global_change(std::vector<std::string> keys, std::string origin);
SettingsChange vault_change(std::string vault_id, std::vector<std::string> keys, std::string origin);

// Sends the change to every window. Never fails its caller: the change is already on disk, so
// a lost announcement is only logged.
void announce(platform::AppHandle& app, const SettingsChange& change);

}  // namespace fennowick_lib::features::settings::change
