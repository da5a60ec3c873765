/*
 * Registers the commands that open vaults and keep track of the known ones. A vault can be opened
 * through an argument object, by its id, or as the scratch vault, which needs no argument.
 */
#include "app/commands/feature_commands.hpp"
#include "features/vault/service.hpp"

namespace fennowick_lib::app {

void add_vault_commands(Registry& registry) {
  namespace vault = features::vault::service;
  // File work: each body waits for its worker on the blocking pool.
  registry.add_async("open_vault", vault::open_vault, app_handle, arg<vault::OpenVaultArgs>("args"));
  registry.add_async("open_vault_by_id", vault::open_vault_by_id, app_handle, arg<std::string>("vaultId"));
  registry.add_async("open_scratch_vault", vault::open_scratch_vault, app_handle);
  registry.add_async("list_vaults", vault::list_vaults, app_handle);
  registry.add_async("get_last_vault_id", vault::get_last_vault_id, app_handle);
  // The counterpart of get_last_vault_id, which reads without naming a vault.
  registry.add_async("remember_last_vault", vault::remember_last_vault, app_handle,
                     arg<vault::RememberLastArgs>("args"));
  registry.add_async("remove_vault_from_registry", vault::remove_vault_from_registry, app_handle,
                     arg<vault::RemoveVaultArgs>("args"));
}

}  // namespace fennowick_lib::app
