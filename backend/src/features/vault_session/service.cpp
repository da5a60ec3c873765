#include "features/vault_session/service.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "features/settings/map.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/json/parse.hpp"
#include "shared/storage/atomic_write.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/move_aside.hpp"
#include "shared/storage/store_file.hpp"

namespace fennowick_lib::features::vault_session::service {

namespace storage = shared::storage;
using shared::fail;
using shared::Result;
using shared::Status;
using shared::blocking::run_blocking;
using shared::json::Json;

namespace {

constexpr std::string_view kVaultSessionServiceLog = "fennowick_lib::features::vault_session::service";

// What the file held: nothing, a session, or the reason it holds none.
struct Loaded {
  std::optional<Json> session;
  std::optional<std::string> invalid;
};

bool is_too_large(const std::filesystem::path& path, const std::string& error) {
  return error.starts_with(path.string() + " is too large to read");
}

Result<Loaded> read_session(const std::filesystem::path& path) {
  auto bytes = storage::read_store_file(path, storage::kSessionStoreSizeLimit);
  if (!bytes) {
    // No session was ever written above the limit: such a file is not ours to keep reading.
    if (is_too_large(path, bytes.error())) return Loaded{std::nullopt, bytes.error()};
    return std::move(bytes).take_error();
  }
  if (!bytes->has_value()) return Loaded{};
  auto session = parse_vault_session(**bytes);
  if (!session) return Loaded{std::nullopt, std::move(session).error()};
  return Loaded{std::move(session).value(), std::nullopt};
}

// Under the lock, and only while the file is still unusable: a save may have replaced it since.
Result<Json> set_aside(const std::filesystem::path& path) {
  std::lock_guard lock(VAULT_SESSION_LOCK);
  auto loaded = read_session(path);
  if (!loaded) return std::move(loaded).take_error();
  if (!loaded->invalid) return loaded->session.value_or(Json(nullptr));
  auto moved = storage::move_aside(path);
  if (!moved) {
    platform::log::error(kVaultSessionServiceLog,
                         "Vault session at {} was unreadable and could not be moved aside: {}: {}", path.string(),
                         *loaded->invalid, moved.error());
    return std::move(moved).take_error();
  }
  platform::log::warn(kVaultSessionServiceLog, "Ignoring malformed vault session at {}: {}; moved it to {}",
                      path.string(), *loaded->invalid, moved->string());
  return fail(std::string(kMovedPrefix) + moved->string());
}

}  // namespace

std::mutex VAULT_SESSION_LOCK;

Result<std::filesystem::path> latest_session_path(platform::AppHandle& app, std::string_view vault_id) {
  auto root = workspace::service::vault_path(app, vault_id);
  if (!root) return std::move(root).take_error();
  std::filesystem::path folder = *root / kSessionFolder;
  if (auto made = storage::create_dir_all(folder); !made) return std::move(made).take_error();
  return folder / kSessionFile;
}

Result<Json> parse_vault_session(std::string_view bytes) {
  auto value = shared::json::parse(bytes);
  if (!value) return std::move(value).take_error();
  if (!value->is_object()) return fail(std::string(kNotAnObject));
  return std::move(value).value();
}

std::string vault_session_text(const Json& session) {
  return shared::json::dump_pretty(settings::map::with_sorted_keys(session));
}

Status write_session_file(const std::filesystem::path& path, const Json& session) {
  std::string text = vault_session_text(session);
  if (text.size() > storage::kSessionStoreSizeLimit) {
    return fail(fmt::format("Vault session is too large to save ({} bytes, at most {})", text.size(),
                            storage::kSessionStoreSizeLimit));
  }
  std::lock_guard lock(VAULT_SESSION_LOCK);
  return storage::write_store_file(path, text, storage::kSessionStoreSizeLimit);
}

shared::blocking::Deferred<Result<Json>> load_latest_vault_session(platform::AppHandle& app, std::string vault_id) {
  platform::log::debug(kVaultSessionServiceLog, "Loading latest vault session vault_id={}", vault_id);
  return run_blocking([&app, vault_id = std::move(vault_id)]() -> Result<Json> {
    auto path = latest_session_path(app, vault_id);
    if (!path) return std::move(path).take_error();
    auto loaded = read_session(*path);
    if (!loaded) return std::move(loaded).take_error();
    if (loaded->invalid) return set_aside(*path);
    return loaded->session.value_or(Json(nullptr));
  });
}

shared::blocking::Deferred<Result<std::nullptr_t>> save_latest_vault_session(platform::AppHandle& app,
                                                                             std::string vault_id, Json session) {
  platform::log::debug(kVaultSessionServiceLog, "Saving latest vault session vault_id={}", vault_id);
  if (!session.is_object()) return Result<std::nullptr_t>(fail(std::string(kNotAnObject)));
  return run_blocking([&app, vault_id = std::move(vault_id), session = std::move(session)]() -> Result<std::nullptr_t> {
    auto path = latest_session_path(app, vault_id);
    if (!path) return std::move(path).take_error();
    if (auto written = write_session_file(*path, session); !written) return std::move(written).take_error();
    return nullptr;
  });
}

}  // namespace fennowick_lib::features::vault_session::service
