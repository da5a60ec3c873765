#pragma once
// The vault registry `vaults.json`: every folder ever opened as a vault, when each was opened,
// and which vault was open last. Changes are made under `VAULT_STORE_LOCK`, from load to save;
// readers take no lock and see the old file or the new one, never a mixture.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json/read.hpp"
#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"

namespace fennowick_lib::shared::storage {

struct Vault {
  std::string id;
  std::string path;
  std::string name;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_opened_at;
  std::optional<std::uint64_t> note_count;
  bool is_available = true;
  bool is_scratch = false;

  bool operator==(const Vault&) const = default;
};

struct VaultEntry {
  Vault vault;
  // The entry's own time of the latest open; the list of vaults is ordered by it.
  std::int64_t last_opened_at = 0;

  bool operator==(const VaultEntry&) const = default;
};

struct VaultStore {
  std::vector<VaultEntry> vaults;
  std::optional<std::string> last_vault_id;

  bool operator==(const VaultStore&) const = default;
};

FENNOWICK_JSON_RECORD(Vault, id, path, name, created_at, last_opened_at, note_count, is_available, is_scratch)
FENNOWICK_JSON_RECORD(VaultEntry, vault, last_opened_at)
FENNOWICK_JSON_RECORD(VaultStore, vaults, last_vault_id)

// Serialises the read-change-write cycles of the file; readers never take it.
extern std::mutex VAULT_STORE_LOCK;

inline constexpr std::string_view kVaultStoreFile = "vaults.json";

// The store of `vaults.json` in the application folder.
base::Result<VaultStore> load_store(const platform::AppHandle& app);
// The empty store when the file is absent; a file that cannot be read or parsed is an error,
// never repaired or replaced.
base::Result<VaultStore> load_store_at(const std::filesystem::path& path);
base::Status save_store_at(const std::filesystem::path& path, const VaultStore& store);

// The store's file form, as `save_store_at` writes it.
std::string store_file_text(const VaultStore& store);

}  // namespace fennowick_lib::shared::storage

namespace fennowick_lib::base::json {

template <>
struct Reader<shared::storage::Vault> {
  static base::Result<shared::storage::Vault> read(const Json& value);
};

template <>
struct Reader<shared::storage::VaultEntry> {
  static base::Result<shared::storage::VaultEntry> read(const Json& value);
};

template <>
struct Reader<shared::storage::VaultStore> {
  static base::Result<shared::storage::VaultStore> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
