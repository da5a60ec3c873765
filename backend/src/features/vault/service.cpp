/*
 * Keeps the vault registry and answers its commands. Opening a folder resolves its path, clears up
 * after interrupted writes, counts the notes and then adds or refreshes the entry in
 * register_vault; opening by id works on an entry that must already exist. Changes to the registry
 * go through change_store, which holds VAULT_STORE_LOCK from load to save, while the listing and
 * the last-vault query load the store without taking that lock here. The commands near the end
 * move their arguments to the blocking pool and call the matching _sync function.
 */
#include "features/vault/service.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/notes/changes.hpp"
#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::vault::service {

namespace storage = shared::storage;
using base::fail;
using base::Result;
using base::Status;
using shared::blocking::Deferred;
using shared::blocking::run_blocking;
using storage::VaultStore;

namespace {

constexpr std::string_view kVaultServiceLog = "fennowick_lib::features::vault::service";
// Given as the vault's name in place of the folder's own, which would be "scratch".
constexpr std::string_view kScratchName = "Scratch";

// A vault's folder may be gone or not yet made; it is then compared as it was stored.
std::filesystem::path canonical_or_given(const std::filesystem::path& path) {
  auto resolved = base::storage::resolve_path(path);
  return resolved ? std::move(resolved).value() : path;
}

// The last normal component, or nothing for "/" and a path ending in "..".
std::string folder_name(const std::string& canonical) {
  std::string name;
  // Iterating over "/home/notes/" yields "/", "home", "notes" and an empty element for the
  // trailing slash. Skipping the empty one leaves "notes" as the last name seen.
  for (const auto& element : std::filesystem::path(canonical)) {
    const std::string& text = element.native();
    if (text.empty() || text == "." || text == "/") continue;
    name = text;
  }
  // ".." is kept during the loop so that it can be recognised here: "/a/.." gives no name, not
  // "a".
  if (name == "..") return "";
  // File names on disk are plain bytes and need not be valid UTF-8, whereas the name is stored as
  // text.
  return base::text::to_utf8_lossy(name);
}

// Both flags depend on the disk and may have changed since the entry was saved, so they are worked
// out anew from the stored path.
void refresh_flags(const platform::AppHandle& app, Vault& vault) {
  vault.is_available = base::storage::is_folder(vault.path);
  vault.is_scratch = is_scratch_vault_path(app, vault.path);
}

Result<std::filesystem::path> registry_file(const platform::AppHandle& app) {
  return storage::app_config_file(app, storage::kVaultStoreFile);
}

// Loads the store under the writers' lock, lets `change` work on it and saves it unless
// `change` fails; the file is left as it was after any failure.
template <class Change>
auto change_store(const platform::AppHandle& app, Change change) -> decltype(change(std::declval<VaultStore&>())) {
  auto path = registry_file(app);
  if (!path) return std::move(path).take_error();
  // Load, change and save form one step under this lock; a writer that slipped in between would
  // have its entry overwritten by the older copy.
  std::lock_guard lock(storage::VAULT_STORE_LOCK);
  auto store = storage::load_store_at(*path);
  if (!store) return std::move(store).take_error();
  // The change works on the copy in memory. Returning its error before the save is what leaves the
  // file alone, even if the change had already altered some fields.
  auto outcome = change(*store);
  if (!outcome) return outcome;
  // A failed save replaces a successful outcome, so a caller never receives a vault that did not
  // reach the registry.
  if (auto saved = storage::save_store_at(*path, *store); !saved) return std::move(saved).take_error();
  return outcome;
}

}  // namespace

std::filesystem::path scratch_root(const std::filesystem::path& app_data_dir) {
  return app_data_dir / "fennowick" / "scratch";
}

bool is_scratch_vault_path(const platform::AppHandle& app, const std::filesystem::path& path) {
  auto data = storage::app_data_dir(app);
  // Without a data folder there is no Scratch path to compare with, so the answer is no, not an
  // error.
  if (!data) return false;
  // Both sides are resolved because registered paths are canonical, while the path built from the
  // data folder may run through a symbolic link.
  return storage::same_path(canonical_or_given(scratch_root(*data)), canonical_or_given(path));
}

namespace {

// Runs two separate clean-ups, one for the vault's own temporary files and one for interrupted
// note changes, and logs a line just for those that found something.
void remove_stale_temporaries_of(const std::filesystem::path& root) {
  if (std::size_t removed = storage::remove_stale_vault_temporaries(root); removed > 0) {
    platform::log::info(kVaultServiceLog, "Removed {} temporary files that interrupted writes left in {}", removed,
                        (root / ".fennowick").string());
  }
  auto tidied = notes::service::tidy_interrupted_changes(root);
  if (tidied.restored > 0 || tidied.removed > 0) {
    platform::log::info(kVaultServiceLog,
                        "Put back {} entries that interrupted renames left aside and removed {} temporary files "
                        "that interrupted writes left in {}",
                        tidied.restored, tidied.removed, root.string());
  }
}

}  // namespace

// The path must be canonical and name an existing folder: the id is computed from it, and the
// vault is marked available without another check. Both callers resolve the path first.
Result<Vault> register_vault(const platform::AppHandle& app, const std::string& path, const std::string& name) {
  remove_stale_temporaries_of(path);
  bool is_scratch = is_scratch_vault_path(app, path);
  std::string id = storage::vault_id_for_path(path);
  // The notes are counted before change_store takes the lock, since the time this needs grows with
  // the vault.
  std::uint64_t note_count = notes::service::count_notes_at(path);
  return change_store(app, [&](VaultStore& store) -> Result<Vault> {
    std::int64_t now = storage::now_ms();
    auto entry = std::find_if(store.vaults.begin(), store.vaults.end(),
                              [&](const storage::VaultEntry& existing) { return existing.vault.id == id; });
    // A known vault keeps its creation time, and the rest is replaced. An entry created at 1000
    // and reopened at 5000 keeps created_at 1000 and gets last_opened_at 5000; a new one gets 5000
    // for both.
    Vault vault{id,  path,       name, entry != store.vaults.end() ? entry->vault.created_at : now,
                now, note_count, true, is_scratch};
    if (entry != store.vaults.end()) {
      entry->vault = vault;
      // The opening time is held twice, in the entry and in the vault inside it, and both must be
      // set together: list_vaults_sync sorts by the entry's.
      entry->last_opened_at = now;
    } else {
      store.vaults.push_back(storage::VaultEntry{vault, now});
    }
    store.last_vault_id = id;
    return vault;
  });
}

Result<Vault> open_vault_sync(platform::AppHandle& app, const std::string& path) {
  platform::log::info(kVaultServiceLog, "Opening vault path={}", path);
  // Resolving comes first so that different spellings of one folder lead to the same id and thus
  // to one entry.
  auto canonical = storage::canonicalize_root(path);
  if (!canonical) {
    platform::log::error(kVaultServiceLog, "Failed to canonicalize vault path {}: {}", path, canonical.error());
    return std::move(canonical).take_error();
  }
  struct stat status {};
  if (::stat(canonical->c_str(), &status) != 0) {
    std::string error = base::storage::io_error_text(errno);
    platform::log::error(kVaultServiceLog, "Failed to read metadata for vault {}: {}", *canonical, error);
    return fail(std::move(error));
  }
  // A regular file that resolves gets past stat and is stopped here, before any clean-up or
  // registration.
  if (!S_ISDIR(status.st_mode)) return fail("vault path is not a directory");
  return register_vault(app, *canonical, folder_name(*canonical));
}

Result<Vault> open_scratch_vault_sync(platform::AppHandle& app) {
  auto data = storage::app_data_dir(app);
  if (!data) {
    platform::log::error(kVaultServiceLog, "Failed to resolve app data dir: {}", data.error());
    return std::move(data).take_error();
  }
  platform::log::info(kVaultServiceLog, "Opening scratch vault under {}", data->string());
  std::filesystem::path folder = scratch_root(*data);
  // The folder is made before its path is resolved, because on first use there is nothing there to
  // resolve.
  if (auto created = storage::create_dir_all(folder, 0777); !created) {
    platform::log::error(kVaultServiceLog, "Failed to create scratch root {}: {}", folder.string(), created.error());
    return std::move(created).take_error();
  }
  auto canonical = storage::canonicalize_root(folder.native());
  if (!canonical) return std::move(canonical).take_error();
  return register_vault(app, *canonical, std::string(kScratchName));
}

Result<Vault> open_vault_by_id_sync(platform::AppHandle& app, const std::string& vault_id) {
  platform::log::info(kVaultServiceLog, "Opening vault by id vault_id={}", vault_id);
  // The walk runs before the lock, so a large vault does not hold up other registry writers.
  std::optional<std::uint64_t> note_count;
  // If the id cannot be turned into a folder, the count stays empty and the work goes on; the code
  // under the lock decides which error to report.
  if (auto folder = workspace::service::vault_path(app, vault_id)) {
    remove_stale_temporaries_of(*folder);
    note_count = notes::service::count_notes_at(*folder);
  }
  return change_store(app, [&](VaultStore& store) -> Result<Vault> {
    std::int64_t now = storage::now_ms();
    auto entry = std::find_if(store.vaults.begin(), store.vaults.end(),
                              [&](const storage::VaultEntry& existing) { return existing.vault.id == vault_id; });
    if (entry == store.vaults.end()) {
      platform::log::error(kVaultServiceLog, "Vault not found: {}", vault_id);
      return fail("vault not found");
    }
    Vault& vault = entry->vault;
    // The saved availability may be out of date, so it is refreshed before the checks below rely
    // on it.
    refresh_flags(app, vault);
    // Just the Scratch folder is rebuilt when missing. For any other vault a missing folder may
    // mean an unmounted drive, and an empty folder in its place would hide that.
    if (!vault.is_available && vault.is_scratch) {
      platform::log::info(kVaultServiceLog, "Rebuilding the missing scratch root at {}", vault.path);
      if (auto created = storage::create_dir_all(vault.path, 0777); !created) return std::move(created).take_error();
      // The flags were taken before the folder existed; without a second look the next check would
      // still refuse the vault.
      refresh_flags(app, vault);
    }
    if (!vault.is_available) {
      std::string message = "vault unavailable at path: " + vault.path;
      platform::log::warn(kVaultServiceLog, "Open vault by id skipped: {}", message);
      // Failing here skips the save, so the refreshed flags are not written and the entry stays
      // registered for a later try.
      return fail(std::move(message));
    }
    entry->last_opened_at = now;
    vault.last_opened_at = now;
    // Without a new count the stored one is kept. Unlike register_vault, this path leaves
    // last_vault_id as it is; remember_last_vault_sync sets it.
    if (note_count) vault.note_count = note_count;
    return vault;
  });
}

Result<std::vector<Vault>> list_vaults_sync(platform::AppHandle& app) {
  platform::log::info(kVaultServiceLog, "Listing vaults");
  auto store = storage::load_store(app);
  if (!store) return std::move(store).take_error();
  auto entries = std::move(store->vaults);
  // Newest first, and the stable sort keeps registry order between equal times: A at 10, B at 30
  // and C at 30 come out as B, C, A.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.last_opened_at > b.last_opened_at; });
  std::vector<Vault> vaults;
  vaults.reserve(entries.size());
  for (auto& entry : entries) {
    Vault vault = std::move(entry.vault);
    // The refreshed flags go into the returned list and are not saved.
    refresh_flags(app, vault);
    // A vault without an opening time of its own takes the one from its entry.
    if (!vault.last_opened_at) vault.last_opened_at = entry.last_opened_at;
    vaults.push_back(std::move(vault));
  }
  return vaults;
}

Result<std::optional<std::string>> get_last_vault_id_sync(platform::AppHandle& app) {
  auto store = storage::load_store(app);
  if (!store) return std::move(store).take_error();
  return std::move(store->last_vault_id);
}

Status remember_last_vault_sync(platform::AppHandle& app, const std::string& vault_id) {
  platform::log::info(kVaultServiceLog, "Remembering last vault vault_id={}", vault_id);
  return change_store(app, [&](VaultStore& store) -> Status {
    // The id is stored as given, without a check that such a vault is registered.
    store.last_vault_id = vault_id;
    return {};
  });
}

Status remove_vault_from_registry_sync(platform::AppHandle& app, const std::string& vault_id) {
  platform::log::info(kVaultServiceLog, "Removing vault from registry vault_id={}", vault_id);
  return change_store(app, [&](VaultStore& store) -> Status {
    // Removing an unknown id is no error: nothing is erased and the store is saved as usual.
    std::erase_if(store.vaults, [&](const storage::VaultEntry& entry) { return entry.vault.id == vault_id; });
    // Clearing the id keeps get_last_vault_id_sync from handing out the vault just forgotten;
    // another vault's id is left in place.
    if (store.last_vault_id == vault_id) store.last_vault_id.reset();
    return {};
  });
}

// As in the commands below, the arguments are moved into the closure so that they live until the
// worker runs, while the app handle is held by reference and must outlive it.
Deferred<Result<Vault>> open_vault(platform::AppHandle& app, OpenVaultArgs args) {
  return run_blocking([&app, path = std::move(args.vault_path)] { return open_vault_sync(app, path); });
}

Deferred<Result<Vault>> open_vault_by_id(platform::AppHandle& app, std::string vault_id) {
  return run_blocking([&app, vault_id = std::move(vault_id)] { return open_vault_by_id_sync(app, vault_id); });
}

Deferred<Result<Vault>> open_scratch_vault(platform::AppHandle& app) {
  return run_blocking([&app] { return open_scratch_vault_sync(app); });
}

Deferred<Result<std::vector<Vault>>> list_vaults(platform::AppHandle& app) {
  return run_blocking([&app] { return list_vaults_sync(app); });
}

Deferred<Result<std::optional<std::string>>> get_last_vault_id(platform::AppHandle& app) {
  return run_blocking([&app] { return get_last_vault_id_sync(app); });
}

Deferred<Status> remember_last_vault(platform::AppHandle& app, RememberLastArgs args) {
  return run_blocking([&app, id = std::move(args.vault_id)] { return remember_last_vault_sync(app, id); });
}

Deferred<Status> remove_vault_from_registry(platform::AppHandle& app, RemoveVaultArgs args) {
  return run_blocking([&app, id = std::move(args.vault_id)] { return remove_vault_from_registry_sync(app, id); });
}

}  // namespace fennowick_lib::features::vault::service

namespace fennowick_lib::base::json {

namespace {

template <class Args>
Result<Args> read_single_field(const Json& value, std::string_view record, std::string_view field) {
  auto reader = RecordReader::open(value, record, {field});
  if (!reader) return std::move(reader).take_error();
  auto text = reader->required<std::string>(field);
  if (!text) return std::move(text).take_error();
  // Args must be an aggregate whose one member is a string, because the text is placed by position
  // and not by the field's name.
  return Args{std::move(text).value()};
}

}  // namespace

using features::vault::service::OpenVaultArgs;
using features::vault::service::RememberLastArgs;
using features::vault::service::RemoveVaultArgs;

Result<OpenVaultArgs> Reader<OpenVaultArgs>::read(const Json& value) {
  return read_single_field<OpenVaultArgs>(value, "OpenVaultArgs", "vault_path");
}

Result<RemoveVaultArgs> Reader<RemoveVaultArgs>::read(const Json& value) {
  return read_single_field<RemoveVaultArgs>(value, "RemoveVaultArgs", "vault_id");
}

Result<RememberLastArgs> Reader<RememberLastArgs>::read(const Json& value) {
  return read_single_field<RememberLastArgs>(value, "RememberLastArgs", "vault_id");
}

}  // namespace fennowick_lib::base::json
