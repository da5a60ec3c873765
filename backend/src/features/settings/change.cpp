/*
 * Builds the value that describes a settings change and emits it as an event. Both builders pass
 * their keys through sorted_unique, so the key list has one form whatever order the caller used.
 */
#include "features/settings/change.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/log.hpp"

namespace fennowick_lib::features::settings::change {

namespace {

constexpr std::string_view kSettingsChangeLog = "fennowick_lib::features::settings::change";

std::vector<std::string> sorted_unique(std::vector<std::string> keys) {
  // std::unique drops only neighbouring equals, so the sort must come first: b, a, b becomes a, b.
  std::stable_sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace

std::string_view scope_name(SettingsScope scope) { return scope == SettingsScope::Vault ? "vault" : "global"; }

void to_json(base::json::Json& json, SettingsScope scope) { json = scope_name(scope); }

SettingsChange global_change(std::vector<std::string> keys, std::string origin) {
  return SettingsChange{SettingsScope::Global, std::nullopt, sorted_unique(std::move(keys)), std::move(origin)};
}

SettingsChange vault_change(std::string vault_id, std::vector<std::string> keys, std::string origin) {
  return SettingsChange{SettingsScope::Vault, std::move(vault_id), sorted_unique(std::move(keys)), std::move(origin)};
}

void announce(platform::AppHandle& app, const SettingsChange& change) {
  // The conversion to JSON is inside the try too, so an exception from it is logged like one from
  // emit.
  try {
    app.emit(kSettingsChangedEvent, base::json::Json(change));
  } catch (const std::exception& error) {
    platform::log::warn(kSettingsChangeLog, "Could not announce a settings change: {}", error.what());
  }
}

}  // namespace fennowick_lib::features::settings::change
