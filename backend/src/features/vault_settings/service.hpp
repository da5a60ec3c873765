#pragma once
// Each registered vault's own settings, in `settings.json` of the hidden `.fennowick` folder at
// the vault's root: a bare JSON object. The id is looked up in the vault registry file alone, so
// a folder root opened for a single file has no vault settings. Reading creates nothing (a vault
// on a read-only or unmounted disk still reads as empty); writing creates the `.fennowick` folder
// but never the vault folder itself, and refuses a `.fennowick` that is a symbolic link, which
// would carry the write outside the vault.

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

namespace fennowick_lib::features::vault_settings::service {

using settings::map::SettingsMap;

inline constexpr std::string_view kSettingsFolder = ".fennowick";
inline constexpr std::string_view kSettingsFile = "settings.json";

// One lock for every vault, held by every change across load, merge and save; readers never
// take it.
extern std::mutex VAULT_SETTINGS_LOCK;

// The first value of the text, which must be an object; anything after it is ignored with a warn
// line. Blanks only: "EOF while parsing a value"; a first value that is no JSON: the reader's
// message with its place; another kind of value: "Vault settings root must be a JSON object".
base::Result<SettingsMap> parse_vault_settings(std::string_view text);
// The file form; members and nested keys sorted, "{}" when empty.
std::string vault_settings_file_text(const SettingsMap& settings);

// The registered folder of the vault, or "Vault not found".
base::Result<std::filesystem::path> registered_vault_folder(const platform::AppHandle& app,
                                                            const std::string& vault_id);
// The settings file of a registered vault; nothing is created.
base::Result<std::filesystem::path> vault_settings_path(const platform::AppHandle& app, const std::string& vault_id);

// A missing file, `.fennowick` folder or vault folder reads as the empty map.
base::Result<SettingsMap> load_vault_settings(const platform::AppHandle& app, const std::string& vault_id);
// Fails with "vault unavailable at path: {}" when the vault folder is gone.
base::Status save_vault_settings(const platform::AppHandle& app, const std::string& vault_id,
                                 const SettingsMap& settings);
base::Status update_vault_settings(const platform::AppHandle& app, const std::string& vault_id,
                                   const SettingsMap& entries);
// `update_vault_settings` on the blocking pool, then the change announced with the window's label.
shared::blocking::Deferred<base::Status> write_vault_settings(platform::AppHandle& app,
                                                              const platform::ipc::CallingWindow& window,
                                                              const std::string& vault_id, const SettingsMap& entries);

// The commands.
shared::blocking::Deferred<base::Result<base::json::Json>> get_vault_settings(std::string vault_id,
                                                                              std::vector<std::string> keys,
                                                                              platform::AppHandle& app);
shared::blocking::Deferred<base::Result<base::json::Json>> get_vault_setting(std::string vault_id, std::string key,
                                                                             platform::AppHandle& app);
shared::blocking::Deferred<base::Status> set_vault_settings(std::string vault_id, base::json::Object entries,
                                                            platform::AppHandle& app,
                                                            platform::ipc::CallingWindow window);
shared::blocking::Deferred<base::Status> set_vault_setting(std::string vault_id, std::string key,
                                                           base::json::Json value, platform::AppHandle& app,
                                                           platform::ipc::CallingWindow window);

}  // namespace fennowick_lib::features::vault_settings::service
