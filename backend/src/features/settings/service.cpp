/*
 * Loads, changes and saves the global settings file and answers the commands for it. A read
 * command loads the file on the blocking pool and picks out the keys asked for. A write command
 * turns its input into a SettingsMap and hands it to write_settings, which merges it into the
 * stored map under SETTINGS_LOCK and, once the save has succeeded, calls glass::follow_stored and
 * then change::announce. No settings are cached here, so each command starts from what the file
 * holds at that moment.
 */
#include "features/settings/service.hpp"

#include <utility>

#include "base/json/parse.hpp"
#include "base/storage/atomic_write.hpp"
#include "base/storage/store_file.hpp"
#include "features/settings/change.hpp"
#include "features/settings/glass.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::settings::service {

namespace storage = shared::storage;
using base::Result;
using base::Status;
using base::json::Json;
using shared::blocking::Deferred;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kSettingsServiceLog = "fennowick_lib::features::settings::service";

}  // namespace

std::mutex SETTINGS_LOCK;

Result<SettingsMap> parse_settings_store(std::string_view text) {
  // A hand-edited file with a key twice keeps its last value; `settings` itself stays unique.
  auto store = base::json::parse_as<SettingsStore>(text, {.last_key_wins = true, .unique_top_keys = {"settings"}});
  if (!store) return std::move(store).take_error();
  return std::move(store->settings);
}

std::string settings_file_text(const SettingsMap& settings) {
  Json file = Json::object();
  file["settings"] = map::to_object(settings);
  return base::json::dump_pretty(file);
}

Result<std::filesystem::path> settings_path(const platform::AppHandle& app) {
  return storage::app_config_file(app, kSettingsFile);
}

Result<SettingsMap> load_settings_at(const std::filesystem::path& path) {
  auto bytes = base::storage::read_store_file(path, base::storage::kStoreSizeLimit);
  if (!bytes) return std::move(bytes).take_error();
  // There are two layers to unwrap: the Result reports a failed read, the optional inside it a
  // file that is not there.
  if (!bytes->has_value()) return SettingsMap{};
  return parse_settings_store(**bytes);
}

Result<SettingsMap> load_settings(const platform::AppHandle& app) {
  auto path = settings_path(app);
  if (!path) return std::move(path).take_error();
  return load_settings_at(*path);
}

Status save_settings(const platform::AppHandle& app, const SettingsMap& settings) {
  auto path = settings_path(app);
  if (!path) return std::move(path).take_error();
  return base::storage::write_store_file(*path, settings_file_text(settings), base::storage::kStoreSizeLimit);
}

Status update_settings(const platform::AppHandle& app, const SettingsMap& entries) {
  // The lock has to span load and save. If two writers both loaded {"a":1} and added "b" and "c"
  // separately, the later save would drop the other's key.
  std::lock_guard lock(SETTINGS_LOCK);
  auto settings = load_settings(app);
  // Going on with an empty map after a failed load would replace the whole file with just the new
  // entries.
  if (!settings) return std::move(settings).take_error();
  map::merge_entries(*settings, entries);
  return save_settings(app, *settings);
}

// The entries and the label are copied into the closures, which may run after the caller's
// arguments are gone. The app handle is held by reference and must outlive both steps.
Deferred<Status> write_settings(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                const SettingsMap& entries) {
  // The lock is released when the worker returns, before anyone hears of the change.
  return run_blocking([&app, entries] { return update_settings(app, entries); })
      .then([&app, entries, label = window.label](Status updated) {
        // A failed update ends here, so no window is told of a change that was not stored.
        if (!updated) return updated;
        glass::follow_stored(app, entries);
        // The announcement lists every key that was sent, even one whose new value equals the old,
        // since nothing compares them.
        change::announce(app, change::global_change(map::keys_of(entries), label));
        return updated;
      });
}

Deferred<Result<Json>> get_settings(std::vector<std::string> keys, platform::AppHandle& app) {
  // The debug lines of these commands show keys and leave the values out.
  platform::log::debug(kSettingsServiceLog, "Getting settings keys={}", map::debug_list(keys));
  return run_blocking([&app, keys = std::move(keys)]() -> Result<Json> {
    auto settings = load_settings(app);
    if (!settings) return std::move(settings).take_error();
    return map::collect_requested_keys(*settings, keys);
  });
}

Deferred<Result<Json>> get_setting(std::string key, platform::AppHandle& app) {
  platform::log::debug(kSettingsServiceLog, "Getting setting key={}", key);
  return run_blocking([&app, key = std::move(key)]() -> Result<Json> {
    auto settings = load_settings(app);
    if (!settings) return std::move(settings).take_error();
    auto found = settings->find(key);
    // A stored null and a key that is not stored give the same answer here; get_settings tells
    // them apart, because it leaves out the unstored key.
    return found == settings->end() ? Json(nullptr) : found->second;
  });
}

Deferred<Status> set_settings(base::json::Object entries, platform::AppHandle& app,
                              platform::ipc::CallingWindow window) {
  platform::log::debug(kSettingsServiceLog, "Setting keys={}", map::debug_list(map::object_keys(entries.value)));
  // An empty object is not a special case: the file is still loaded and saved, and the change is
  // announced with no keys.
  return write_settings(app, window, map::from_object(entries.value));
}

Deferred<Status> set_setting(std::string key, Json value, platform::AppHandle& app,
                             platform::ipc::CallingWindow window) {
  platform::log::debug(kSettingsServiceLog, "Setting key={}", key);
  SettingsMap entries;
  // The single value is sorted here because this path does not go through from_object, which does
  // it for set_settings.
  entries.emplace(std::move(key), map::with_sorted_keys(value));
  return write_settings(app, window, entries);
}

}  // namespace fennowick_lib::features::settings::service

namespace fennowick_lib::base::json {

Result<features::settings::service::SettingsStore> Reader<features::settings::service::SettingsStore>::read(
    const Json& value) {
  auto record = RecordReader::open(value, "SettingsStore", {"settings"});
  if (!record) return std::move(record).take_error();
  auto settings = record->required<Object>("settings");
  if (!settings) return std::move(settings).take_error();
  // Going through from_object puts nested keys in order at load time, so a hand-edited file yields
  // the same stored form as a command.
  return features::settings::service::SettingsStore{features::settings::map::from_object(settings->value)};
}

}  // namespace fennowick_lib::base::json
