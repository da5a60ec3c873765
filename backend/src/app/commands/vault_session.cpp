/*
 * Registers the commands that load and save the session of a vault. Sessions and tabs pass through
 * as plain JSON, so their shape is not checked here.
 */
#include "app/commands/feature_commands.hpp"
#include "features/vault_session/service.hpp"

namespace fennowick_lib::app {

void add_vault_session_commands(Registry& registry) {
  namespace session = features::vault_session::service;
  // File work: each body waits for its worker on the blocking pool.
  registry.add_async("load_latest_vault_session", session::load_latest_vault_session, app_handle,
                     arg<std::string>("vaultId"));
  // The list of taken windows is optional, so a caller may leave it out.
  registry.add_async("save_latest_vault_session", session::save_latest_vault_session, app_handle,
                     arg<std::string>("vaultId"), arg<Json>("session"),
                     optional_arg<std::vector<std::string>>("takenWindows"));
  registry.add_async("save_window_vault_tabs", session::save_window_vault_tabs, app_handle, calling_window,
                     arg<std::string>("vaultId"), arg<std::string>("windowKey"), arg<Json>("tabs"));
}

}  // namespace fennowick_lib::app
