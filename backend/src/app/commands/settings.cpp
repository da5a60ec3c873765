/*
 * Registers the readers and writers of two kinds of settings: global ones, and those of one vault,
 * which take a vault id first. Each kind has a command for a single key and one for several.
 * Unlike the notes commands, these take the app handle after the named arguments.
 */
#include "app/commands/feature_commands.hpp"
#include "features/settings/service.hpp"
#include "features/vault_settings/service.hpp"

namespace fennowick_lib::app {

void add_settings_commands(Registry& registry) {
  namespace global = features::settings::service;
  namespace vault = features::vault_settings::service;
  using base::json::Object;
  // File work: each body waits for its worker on the blocking pool. The writers take the
  // calling window, whose label names the origin of the change they announce.
  registry.add_async("get_setting", global::get_setting, arg<std::string>("key"), app_handle);
  registry.add_async("get_settings", global::get_settings, arg<std::vector<std::string>>("keys"), app_handle);
  // The value is passed on as plain JSON, so its type is not checked at this point.
  registry.add_async("set_setting", global::set_setting, arg<std::string>("key"), arg<Json>("value"), app_handle,
                     calling_window);
  // An object of keys and values, so several settings travel in one call.
  registry.add_async("set_settings", global::set_settings, arg<Object>("entries"), app_handle, calling_window);
  registry.add_async("get_vault_setting", vault::get_vault_setting, arg<std::string>("vaultId"),
                     arg<std::string>("key"), app_handle);
  registry.add_async("get_vault_settings", vault::get_vault_settings, arg<std::string>("vaultId"),
                     arg<std::vector<std::string>>("keys"), app_handle);
  registry.add_async("set_vault_setting", vault::set_vault_setting, arg<std::string>("vaultId"),
                     arg<std::string>("key"), arg<Json>("value"), app_handle, calling_window);
  // Takes both the vault id and the object of entries, then the handle and the calling window.
  registry.add_async("set_vault_settings", vault::set_vault_settings, arg<std::string>("vaultId"),
                     arg<Object>("entries"), app_handle, calling_window);
}

}  // namespace fennowick_lib::app
