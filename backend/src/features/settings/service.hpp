#pragma once
// The global settings: one store for the whole user account, shared by every window, in
// `settings.json` of the application folder as {"settings": {...}}. Changes are made under
// `SETTINGS_LOCK` from load to save and announced with `settings_changed`; reads take no lock
// and see the old file or the new one, never a mixture.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/read.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "features/settings/map.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::settings::service {

using map::SettingsMap;

inline constexpr std::string_view kSettingsFile = "settings.json";

// Held by every change across load, merge and save; readers never take it.
extern std::mutex SETTINGS_LOCK;

// The file's content: the whole map under the one key `settings`.
struct SettingsStore {
  SettingsMap settings;
};

// The strict reader: exactly one value; an object holding `settings` (other keys skipped) or an
// array holding just that object. A key repeated anywhere keeps its last value, except
// `settings` itself, which is refused when it repeats. Refusals carry their place: "missing field `settings` at line
// 1 column 2", "EOF while parsing a value at line 1 column 0".
base::Result<SettingsMap> parse_settings_store(std::string_view text);
// The file form; members and nested keys sorted.
std::string settings_file_text(const SettingsMap& settings);

// `settings.json` in the application folder; the folder is created, the file is not.
base::Result<std::filesystem::path> settings_path(const platform::AppHandle& app);
// An absent file is the empty map; a damaged one is an error, never repaired.
base::Result<SettingsMap> load_settings_at(const std::filesystem::path& path);
base::Result<SettingsMap> load_settings(const platform::AppHandle& app);
base::Status save_settings(const platform::AppHandle& app, const SettingsMap& settings);
// Load, merge and save under the lock; nothing is written when the load fails.
base::Status update_settings(const platform::AppHandle& app, const SettingsMap& entries);
// `update_settings` on the blocking pool, then the change announced with the window's label.
shared::blocking::Deferred<base::Status> write_settings(platform::AppHandle& app,
                                                        const platform::ipc::CallingWindow& window,
                                                        const SettingsMap& entries);

// The commands.
shared::blocking::Deferred<base::Result<base::json::Json>> get_settings(std::vector<std::string> keys,
                                                                        platform::AppHandle& app);
// The stored value, or null when the key is not stored.
shared::blocking::Deferred<base::Result<base::json::Json>> get_setting(std::string key, platform::AppHandle& app);
shared::blocking::Deferred<base::Status> set_settings(base::json::Object entries, platform::AppHandle& app,
                                                      platform::ipc::CallingWindow window);
shared::blocking::Deferred<base::Status> set_setting(std::string key, base::json::Json value, platform::AppHandle& app,
                                                     platform::ipc::CallingWindow window);

}  // namespace fennowick_lib::features::settings::service

namespace fennowick_lib::base::json {

template <>
struct Reader<features::settings::service::SettingsStore> {
  static Result<features::settings::service::SettingsStore> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
