#pragma once
// The vault registry's commands: registering a folder as a vault, reopening one by id, the
// built-in Scratch vault, listing, remembering the last vault and forgetting one. The registry
// never touches a vault's content; forgetting a vault only forgets it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/read.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/vault_store.hpp"

namespace fennowick_lib::features::vault::service {

using shared::storage::Vault;

struct OpenVaultArgs {
  std::string vault_path;
};
struct RemoveVaultArgs {
  std::string vault_id;
};
struct RememberLastArgs {
  std::string vault_id;
};

// The folder "scratch" beside `vaults.json`; not canonicalised.
std::filesystem::path scratch_root(const std::filesystem::path& app_data_dir);
// Whether the path is the Scratch folder; both sides are compared canonically where they exist.
bool is_scratch_vault_path(const platform::AppHandle& app, const std::filesystem::path& path);
// Adds or refreshes the registry entry of a canonical folder and makes it the last vault.
base::Result<Vault> register_vault(const platform::AppHandle& app, const std::string& path, const std::string& name);

base::Result<Vault> open_vault_sync(platform::AppHandle& app, const std::string& path);
base::Result<Vault> open_vault_by_id_sync(platform::AppHandle& app, const std::string& vault_id);
base::Result<Vault> open_scratch_vault_sync(platform::AppHandle& app);
base::Result<std::vector<Vault>> list_vaults_sync(platform::AppHandle& app);
base::Result<std::optional<std::string>> get_last_vault_id_sync(platform::AppHandle& app);
base::Status remember_last_vault_sync(platform::AppHandle& app, const std::string& vault_id);
base::Status remove_vault_from_registry_sync(platform::AppHandle& app, const std::string& vault_id);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<base::Result<Vault>> open_vault(platform::AppHandle& app, OpenVaultArgs args);
shared::blocking::Deferred<base::Result<Vault>> open_vault_by_id(platform::AppHandle& app, std::string vault_id);
shared::blocking::Deferred<base::Result<Vault>> open_scratch_vault(platform::AppHandle& app);
shared::blocking::Deferred<base::Result<std::vector<Vault>>> list_vaults(platform::AppHandle& app);
shared::blocking::Deferred<base::Result<std::optional<std::string>>> get_last_vault_id(platform::AppHandle& app);
shared::blocking::Deferred<base::Status> remember_last_vault(platform::AppHandle& app, RememberLastArgs args);
shared::blocking::Deferred<base::Status> remove_vault_from_registry(platform::AppHandle& app, RemoveVaultArgs args);

}  // namespace fennowick_lib::features::vault::service

namespace fennowick_lib::base::json {

// Each an object with its one string field, or an array holding just that string.
template <>
struct Reader<features::vault::service::OpenVaultArgs> {
  static Result<features::vault::service::OpenVaultArgs> read(const Json& value);
};
template <>
struct Reader<features::vault::service::RemoveVaultArgs> {
  static Result<features::vault::service::RemoveVaultArgs> read(const Json& value);
};
template <>
struct Reader<features::vault::service::RememberLastArgs> {
  static Result<features::vault::service::RememberLastArgs> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
