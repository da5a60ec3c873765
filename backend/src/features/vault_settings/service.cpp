/*
 * Reads and changes a vault's own settings file, found by looking the vault id up in the vault
 * store. The getters load and parse the file on a worker without a lock, then pick out the keys
 * asked for. The setters go through `write_vault_settings`, which runs `update_vault_settings` on
 * a worker and announces the changed keys once that has succeeded. The update holds
 * `VAULT_SETTINGS_LOCK` across load, merge and save, so two changes made through it cannot
 * overwrite each other.
 */
#include "features/vault_settings/service.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/json/parse.hpp"
#include "base/storage/atomic_write.hpp"
#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/storage/store_file.hpp"
#include "features/settings/change.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"

namespace fennowick_lib::features::vault_settings::service {

namespace map = settings::map;
namespace change = settings::change;
namespace storage = shared::storage;
using base::fail;
using base::Result;
using base::Status;
using base::json::Json;
using shared::blocking::Deferred;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kVaultSettingsServiceLog = "fennowick_lib::features::vault_settings::service";
// These are the four whitespace characters JSON allows; a form feed, for example, counts as
// content.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Makes `.fennowick` inside an existing vault folder, or accepts the one there when it is a real
// folder.
Status ensure_settings_folder(const std::filesystem::path& vault_folder) {
  // Gives a missing vault folder its own message instead of the bare ENOENT that `mkdir` would
  // report.
  if (!base::storage::is_folder(vault_folder)) return fail("vault unavailable at path: " + vault_folder.string());
  std::filesystem::path folder = vault_folder / kSettingsFolder;
  // Creating first and looking only on EEXIST leaves no gap between a check and the creation. The
  // process umask narrows the 0777.
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  // Saved at once, because later calls may change `errno`.
  int error = errno;
  if (error != EEXIST) return fail(base::storage::io_error_text(error));
  struct stat status {};
  // `lstat` looks at the entry itself; `stat` would follow a link and report its target, so the
  // link test below could not succeed.
  if (::lstat(folder.c_str(), &status) != 0) return fail(base::storage::io_error_text(errno));
  if (S_ISLNK(status.st_mode)) return fail("vault settings folder is a symbolic link: " + folder.string());
  // Reached when a plain file, say, has the folder's name.
  if (!S_ISDIR(status.st_mode)) return fail(base::storage::io_error_text(ENOTDIR));
  return {};
}

}  // namespace

// `save_vault_settings` does not take this lock, so a caller that loads, edits and saves by itself
// must hold it across all three. It is not recursive, so `update_vault_settings` must be called
// without it.
std::mutex VAULT_SETTINGS_LOCK;

Result<SettingsMap> parse_vault_settings(std::string_view text) {
  // `all_of` is true for an empty range, so an empty file fails here too, unlike a missing one.
  if (std::all_of(text.begin(), text.end(), is_blank)) return fail("EOF while parsing a value");
  // A hand-edited file with a key twice keeps its last value.
  auto parsed = base::json::parse_leading(text, {.last_key_wins = true});
  if (!parsed) return std::move(parsed).take_error();
  // The text `{"a":1} x` yields the setting "a" and a warning. The trailing part is not kept in
  // the map, so the next save drops it from the file.
  if (parsed->trailing) {
    platform::log::warn(kVaultSettingsServiceLog, "Vault settings contained trailing content; ignoring trailing bytes");
  }
  if (!parsed->value.is_object()) return fail("Vault settings root must be a JSON object");
  return map::from_object(parsed->value);
}

std::string vault_settings_file_text(const SettingsMap& settings) {
  return base::json::dump_pretty(map::to_object(settings));
}

// The path is returned as registered, without a check that the folder exists;
// `ensure_settings_folder` does that before a write.
Result<std::filesystem::path> registered_vault_folder(const platform::AppHandle& app, const std::string& vault_id) {
  auto store = storage::load_store(app);
  if (!store) return std::move(store).take_error();
  auto entry = std::find_if(store->vaults.begin(), store->vaults.end(),
                            [&](const storage::VaultEntry& candidate) { return candidate.vault.id == vault_id; });
  if (entry == store->vaults.end()) return fail("Vault not found");
  return std::filesystem::path(entry->vault.path);
}

Result<std::filesystem::path> vault_settings_path(const platform::AppHandle& app, const std::string& vault_id) {
  auto folder = registered_vault_folder(app, vault_id);
  if (!folder) return std::move(folder).take_error();
  return *folder / kSettingsFolder / kSettingsFile;
}

Result<SettingsMap> load_vault_settings(const platform::AppHandle& app, const std::string& vault_id) {
  auto path = vault_settings_path(app, vault_id);
  if (!path) return std::move(path).take_error();
  auto bytes = base::storage::read_store_file(*path, base::storage::kStoreSizeLimit);
  if (!bytes) return std::move(bytes).take_error();
  if (!bytes->has_value()) return SettingsMap{};
  return parse_vault_settings(**bytes);
}

Status save_vault_settings(const platform::AppHandle& app, const std::string& vault_id, const SettingsMap& settings) {
  auto folder = registered_vault_folder(app, vault_id);
  if (!folder) return std::move(folder).take_error();
  // The folder must be ready before the file is written, and a refusal here leaves the settings
  // file untouched.
  if (auto prepared = ensure_settings_folder(*folder); !prepared) return prepared;
  return base::storage::write_store_file(*folder / kSettingsFolder / kSettingsFile, vault_settings_file_text(settings),
                                         base::storage::kStoreSizeLimit);
}

Status update_vault_settings(const platform::AppHandle& app, const std::string& vault_id, const SettingsMap& entries) {
  std::lock_guard lock(VAULT_SETTINGS_LOCK);
  auto settings = load_vault_settings(app, vault_id);
  // An unreadable or malformed file stops the change. Going on with an empty map would replace all
  // the other settings with just the new entries.
  if (!settings) return std::move(settings).take_error();
  map::merge_entries(*settings, entries);
  // The save looks the vault up again, so a vault unregistered since the load fails here with
  // "Vault not found".
  return save_vault_settings(app, vault_id, *settings);
}

// `vault_id` and `entries` are copied into the worker, because the references may be gone by the
// time it runs. `app` is captured by reference and must outlive both steps.
Deferred<Status> write_vault_settings(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                      const std::string& vault_id, const SettingsMap& entries) {
  // The lock is released when the worker returns, before anyone hears of the change.
  return run_blocking([&app, vault_id, entries] { return update_vault_settings(app, vault_id, entries); })
      .then([&app, vault_id, keys = map::keys_of(entries), label = window.label](Status updated) mutable {
        // A failed change is not announced. The keys come from the entries that were sent, not
        // from a comparison with the old values, so setting a value again announces it too.
        if (updated) change::announce(app, change::vault_change(vault_id, std::move(keys), label));
        return updated;
      });
}

Deferred<Result<Json>> get_vault_settings(std::string vault_id, std::vector<std::string> keys,
                                          platform::AppHandle& app) {
  // Logged before the strings are moved into the closure.
  platform::log::debug(kVaultSettingsServiceLog, "Getting vault settings vault_id={} keys={}", vault_id,
                       map::debug_list(keys));
  return run_blocking([&app, vault_id = std::move(vault_id), keys = std::move(keys)]() -> Result<Json> {
    auto settings = load_vault_settings(app, vault_id);
    if (!settings) return std::move(settings).take_error();
    return map::collect_requested_keys(*settings, keys);
  });
}

Deferred<Result<Json>> get_vault_setting(std::string vault_id, std::string key, platform::AppHandle& app) {
  platform::log::debug(kVaultSettingsServiceLog, "Getting vault setting vault_id={} key={}", vault_id, key);
  return run_blocking([&app, vault_id = std::move(vault_id), key = std::move(key)]() -> Result<Json> {
    auto settings = load_vault_settings(app, vault_id);
    if (!settings) return std::move(settings).take_error();
    auto found = settings->find(key);
    // A key that is absent and one stored as null give the same answer.
    return found == settings->end() ? Json(nullptr) : found->second;
  });
}

Deferred<Status> set_vault_settings(std::string vault_id, base::json::Object entries, platform::AppHandle& app,
                                    platform::ipc::CallingWindow window) {
  // The log line names the keys but not the values.
  platform::log::debug(kVaultSettingsServiceLog, "Setting vault settings vault_id={} keys={}", vault_id,
                       map::debug_list(map::object_keys(entries.value)));
  return write_vault_settings(app, window, vault_id, map::from_object(entries.value));
}

Deferred<Status> set_vault_setting(std::string vault_id, std::string key, Json value, platform::AppHandle& app,
                                   platform::ipc::CallingWindow window) {
  platform::log::debug(kVaultSettingsServiceLog, "Setting vault setting vault_id={} key={}", vault_id, key);
  // A single setting is sent as a map of one entry, so it gets the same locking, merge and
  // announcement as a batch.
  SettingsMap entries;
  entries.emplace(std::move(key), map::with_sorted_keys(value));
  return write_vault_settings(app, window, vault_id, entries);
}

}  // namespace fennowick_lib::features::vault_settings::service
