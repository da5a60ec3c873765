/*
 * Loads and saves the vault registry as JSON and holds the readers that turn parsed JSON back into
 * its records. A load finds the file, reads it under a size limit and parses it, going from the
 * store's reader down to entries and vaults; a save runs the other way through `store_file_text`.
 * Read, parse and write failures are logged with the path and also returned, so a caller need not
 * log them again.
 */
#include "shared/storage/vault_store.hpp"

#include "base/json/parse.hpp"
#include "base/storage/atomic_write.hpp"
#include "base/storage/store_file.hpp"
#include "platform/log.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::shared::storage {

using base::json::Json;

namespace {

constexpr std::string_view kStorageVaultStoreLog = "fennowick_lib::shared::storage";

}  // namespace

// No function here locks it, so a caller can hold it across `load_store` and `save_store_at`
// without locking it twice. Without it, two writers could load the same store and the later save
// would drop the earlier change.
std::mutex VAULT_STORE_LOCK;

std::string store_file_text(const VaultStore& store) { return base::json::dump_pretty(Json(store)); }

base::Result<VaultStore> load_store(const platform::AppHandle& app) {
  platform::log::debug(kStorageVaultStoreLog, "Loading vault store");
  // This creates the application folder if needed, so even a first load leaves the folder behind,
  // though no file.
  auto path = app_config_file(app, kVaultStoreFile);
  if (!path) return std::move(path).take_error();
  return load_store_at(*path);
}

base::Result<VaultStore> load_store_at(const std::filesystem::path& path) {
  auto content = base::storage::read_store_file(path, base::storage::kStoreSizeLimit);
  if (!content) {
    platform::log::error(kStorageVaultStoreLog, "Failed to read vault store at {}: {}", path.string(), content.error());
    return std::move(content).take_error();
  }
  // Two layers: the outer result failed if the read did, while an empty inner value means there is
  // no file. Only the latter yields an empty store, so a read error cannot pass for a first start
  // and lead to the registry being overwritten.
  if (!content->has_value()) return VaultStore{};
  auto store = base::json::parse_as<VaultStore>(**content);
  if (!store) {
    platform::log::error(kStorageVaultStoreLog, "Failed to parse vault store at {}: {}", path.string(), store.error());
    return std::move(store).take_error();
  }
  return store;
}

base::Status save_store_at(const std::filesystem::path& path, const VaultStore& store) {
  // Writing uses the same size limit as loading, so the two must be changed together.
  if (auto written = base::storage::write_store_file(path, store_file_text(store), base::storage::kStoreSizeLimit);
      !written) {
    platform::log::error(kStorageVaultStoreLog, "Failed to save vault store to {}: {}", path.string(), written.error());
    return written;
  }
  return {};
}

}  // namespace fennowick_lib::shared::storage

namespace fennowick_lib::base::json {

using shared::storage::Vault;
using shared::storage::VaultEntry;
using shared::storage::VaultStore;

// Each member is read into its own result and the first failure is returned, so no half-filled
// vault gets out. A new member must be named in the list below and go after the first four as
// optional or defaulted, or existing files would stop loading.
base::Result<Vault> Reader<Vault>::read(const Json& value) {
  // Writers always emit all eight members; older or hand-made files may stop after the first four.
  auto record = RecordReader::open(
      value, "Vault",
      {"id", "path", "name", "created_at", "last_opened_at", "note_count", "is_available", "is_scratch"}, 4);
  if (!record) return std::move(record).take_error();
  Vault vault;
  auto id = record->required<std::string>("id");
  if (!id) return std::move(id).take_error();
  auto path = record->required<std::string>("path");
  if (!path) return std::move(path).take_error();
  auto name = record->required<std::string>("name");
  if (!name) return std::move(name).take_error();
  auto created_at = record->required<std::int64_t>("created_at");
  if (!created_at) return std::move(created_at).take_error();
  auto last_opened_at = record->optional<std::int64_t>("last_opened_at");
  if (!last_opened_at) return std::move(last_opened_at).take_error();
  auto note_count = record->optional<std::uint64_t>("note_count");
  if (!note_count) return std::move(note_count).take_error();
  // A record with only the first four members loads as an available vault that is not scratch,
  // matching the defaults in the struct.
  auto is_available = record->defaulted<bool>("is_available", true);
  if (!is_available) return std::move(is_available).take_error();
  auto is_scratch = record->defaulted<bool>("is_scratch", false);
  if (!is_scratch) return std::move(is_scratch).take_error();
  vault.id = std::move(id).value();
  vault.path = std::move(path).value();
  vault.name = std::move(name).value();
  vault.created_at = *created_at;
  vault.last_opened_at = *last_opened_at;
  vault.note_count = *note_count;
  vault.is_available = *is_available;
  vault.is_scratch = *is_scratch;
  return vault;
}

base::Result<VaultEntry> Reader<VaultEntry>::read(const Json& value) {
  auto record = RecordReader::open(value, "VaultEntry", {"vault", "last_opened_at"});
  if (!record) return std::move(record).take_error();
  // The nested vault must be readable too; its error becomes the entry's error. The entry's
  // `last_opened_at` is required and separate from the vault's optional one, and the two are not
  // compared.
  auto vault = record->required<Vault>("vault");
  if (!vault) return std::move(vault).take_error();
  auto last_opened_at = record->required<std::int64_t>("last_opened_at");
  if (!last_opened_at) return std::move(last_opened_at).take_error();
  return VaultEntry{std::move(vault).value(), *last_opened_at};
}

base::Result<VaultStore> Reader<VaultStore>::read(const Json& value) {
  auto record = RecordReader::open(value, "VaultStore", {"vaults", "last_vault_id"});
  if (!record) return std::move(record).take_error();
  auto vaults = record->required<std::vector<VaultEntry>>("vaults");
  if (!vaults) return std::move(vaults).take_error();
  // May be without a value. It is not checked against the list, and neither are duplicate ids, so
  // a caller must be ready for an id that matches no vault.
  auto last_vault_id = record->optional<std::string>("last_vault_id");
  if (!last_vault_id) return std::move(last_vault_id).take_error();
  return VaultStore{std::move(vaults).value(), std::move(last_vault_id).value()};
}

}  // namespace fennowick_lib::base::json
