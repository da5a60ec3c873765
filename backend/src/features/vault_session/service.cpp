/*
 * Loads and saves a vault's latest session, one JSON file that several windows of the vault write
 * to. Each command resolves the path and does its file work inside a `run_blocking` closure. A
 * save reads the stored session, lets `window_tabs` merge the per-window lists and writes the
 * result, all under `VAULT_SESSION_LOCK`. A load reads without that lock and takes it only to set
 * an unusable file aside. Which lists a load hands out depends on `WindowTabWriters`, which
 * `save_window_vault_tabs` updates before it writes.
 */
#include "features/vault_session/service.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "base/json/parse.hpp"
#include "base/storage/atomic_write.hpp"
#include "base/storage/store_file.hpp"
#include "features/settings/map.hpp"
#include "features/vault_session/window_tabs.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/move_aside.hpp"

namespace fennowick_lib::features::vault_session::service {

namespace storage = shared::storage;
using base::fail;
using base::Result;
using base::Status;
using base::json::Json;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kVaultSessionServiceLog = "fennowick_lib::features::vault_session::service";

// What the file held: nothing, a session, or the reason it holds none.
struct Loaded {
  // At most one of the two members is set; both empty means nothing is stored yet.
  std::optional<Json> session;
  std::optional<std::string> invalid;
};

// Errors are plain strings, so the size failure is told from other read failures by its wording.
// If the reader's message changes, an oversized file becomes an ordinary read error and is no
// longer set aside.
bool is_too_large(const std::filesystem::path& path, const std::string& error) {
  return error.starts_with(path.string() + " is too large to read");
}

// Failures are split in two: an error result means the file could not be read, while `invalid`
// means it holds no usable session, which is what allows `set_aside` to move it. No lock is taken
// here, so a caller that writes afterwards must already hold it.
Result<Loaded> read_session(const std::filesystem::path& path) {
  auto bytes = base::storage::read_store_file(path, base::storage::kSessionStoreSizeLimit);
  if (!bytes) {
    // No session was ever written above the limit: such a file is not ours to keep reading.
    if (is_too_large(path, bytes.error())) return Loaded{std::nullopt, bytes.error()};
    // A failed read says nothing about the content, so it must not count as `invalid` and get the
    // file moved.
    return std::move(bytes).take_error();
  }
  if (!bytes->has_value()) return Loaded{};
  auto session = parse_vault_session(**bytes);
  if (!session) return Loaded{std::nullopt, std::move(session).error()};
  return Loaded{std::move(session).value(), std::nullopt};
}

// Under the lock, and only while the file is still unusable: a save may have replaced it since.
Result<Json> set_aside(const std::filesystem::path& path) {
  // The mutex is not recursive, so the caller must not hold it already.
  std::lock_guard lock(VAULT_SESSION_LOCK);
  auto loaded = read_session(path);
  if (!loaded) return std::move(loaded).take_error();
  if (!loaded->invalid) return loaded->session.value_or(Json(nullptr));
  auto moved = storage::move_aside(path);
  if (!moved) {
    platform::log::error(kVaultSessionServiceLog,
                         "Vault session at {} was unreadable and could not be moved aside: {}: {}", path.string(),
                         *loaded->invalid, moved.error());
    // The file has not been moved, so this error goes out without `kMovedPrefix`, which promises a
    // new place.
    return std::move(moved).take_error();
  }
  platform::log::warn(kVaultSessionServiceLog, "Ignoring malformed vault session at {}: {}; moved it to {}",
                      path.string(), *loaded->invalid, moved->string());
  return fail(std::string(kMovedPrefix) + moved->string());
}

// With the lock held.
Status write_session_file(const std::filesystem::path& path, const Json& session) {
  std::string text = vault_session_text(session);
  // The check is on the finished text, because the indentation counts towards the size that is
  // read back. A larger file would be classed as `invalid` by the next load; a text of exactly the
  // limit passes.
  if (text.size() > base::storage::kSessionStoreSizeLimit) {
    return fail(fmt::format("Vault session is too large to save ({} bytes, at most {})", text.size(),
                            base::storage::kSessionStoreSizeLimit));
  }
  return base::storage::write_store_file(path, text, base::storage::kSessionStoreSizeLimit);
}

// A list is live while the window that wrote it in this run still shows the vault; any other was
// left by a window that is gone, or by an earlier run of the program.
bool window_is_live(platform::AppHandle& app, std::string_view vault_id, std::string_view key) {
  // Asks two records: who wrote the list, and what that window shows now.
  auto* writers = app.state<window_tabs::WindowTabWriters>();
  // With no record of writers no list counts as live, so a load hands out all of them.
  if (writers == nullptr) return false;
  auto writer = writers->writer(key);
  // A key last recorded for another vault does not make this vault's list live.
  if (!writer || writer->vault_id != vault_id) return false;
  auto* roots = app.state<workspace::roots::WindowRoots>();
  // Without the window roots the writer's record decides alone.
  if (roots == nullptr) return true;
  auto root = roots->get(writer->label);
  // The window may have switched since it wrote. A list recorded for label "w2" and vault "a" is
  // live while the root of "w2" is "a", and counts as left behind once that root is "b" or there
  // is none.
  return root && root->root_id == vault_id;
}

}  // namespace

// One mutex serves all vaults, so saves to different vaults also wait for each other.
std::mutex VAULT_SESSION_LOCK;

// The folder is created for loads too, so a folder that cannot be made fails a load as well as a
// save.
Result<std::filesystem::path> latest_session_path(platform::AppHandle& app, std::string_view vault_id) {
  auto root = workspace::service::vault_path(app, vault_id);
  if (!root) return std::move(root).take_error();
  std::filesystem::path folder = *root / kSessionFolder;
  if (auto made = storage::create_dir_all(folder); !made) return std::move(made).take_error();
  return folder / kSessionFile;
}

// Valid JSON of another kind, such as `[]` or `null`, is refused too, so a session that comes out
// of `read_session` is an object.
Result<Json> parse_vault_session(std::string_view bytes) {
  auto value = base::json::parse(bytes);
  if (!value) return std::move(value).take_error();
  if (!value->is_object()) return fail(std::string(kNotAnObject));
  return std::move(value).value();
}

std::string vault_session_text(const Json& session) {
  return base::json::dump_pretty(settings::map::with_sorted_keys(session));
}

shared::blocking::Deferred<Result<Json>> load_latest_vault_session(platform::AppHandle& app, std::string vault_id) {
  platform::log::debug(kVaultSessionServiceLog, "Loading latest vault session vault_id={}", vault_id);
  return run_blocking([&app, vault_id = std::move(vault_id)]() -> Result<Json> {
    auto path = latest_session_path(app, vault_id);
    if (!path) return std::move(path).take_error();
    auto loaded = read_session(*path);
    if (!loaded) return std::move(loaded).take_error();
    // The first read was made without the lock, so `set_aside` reads again under it before it
    // moves anything.
    if (loaded->invalid) return set_aside(*path);
    if (!loaded->session) return Json(nullptr);
    // Live lists are left out of the returned copy only; the file keeps them for the windows that
    // still own them.
    return window_tabs::without_live_lists(std::move(*loaded->session), [&app, &vault_id](std::string_view key) {
      return window_is_live(app, vault_id, key);
    });
  });
}

shared::blocking::Deferred<Result<std::nullptr_t>> save_latest_vault_session(
    platform::AppHandle& app, std::string vault_id, Json session,
    std::optional<std::vector<std::string>> taken_windows) {
  platform::log::debug(kVaultSessionServiceLog, "Saving latest vault session vault_id={}", vault_id);
  // Refused before any work is queued, so a wrong kind of value touches no file.
  if (!session.is_object()) return Result<std::nullptr_t>(fail(std::string(kNotAnObject)));
  // The closure is mutable because it moves `session` on into the merge. No `taken_windows` means
  // an empty list, so every stored list is carried over.
  return run_blocking(
      [&app, vault_id = std::move(vault_id), session = std::move(session),
       taken = std::move(taken_windows).value_or(std::vector<std::string>{})]() mutable -> Result<std::nullptr_t> {
        auto path = latest_session_path(app, vault_id);
        if (!path) return std::move(path).take_error();
        // Held from the read to the write, so a list that another window saves cannot land in
        // between and be lost.
        std::lock_guard lock(VAULT_SESSION_LOCK);
        // The other windows' lists are read back first: a file that cannot be read would lose them.
        auto loaded = read_session(*path);
        if (!loaded) return std::move(loaded).take_error();
        const Json* stored = loaded->session ? &*loaded->session : nullptr;
        Json merged = window_tabs::carry_window_tabs(std::move(session), stored, taken);
        if (auto written = write_session_file(*path, merged); !written) return std::move(written).take_error();
        return nullptr;
      });
}

shared::blocking::Deferred<Result<std::nullptr_t>> save_window_vault_tabs(platform::AppHandle& app,
                                                                          const platform::ipc::CallingWindow& window,
                                                                          std::string vault_id, std::string window_key,
                                                                          Json tabs) {
  if (!tabs.is_array()) return Result<std::nullptr_t>(fail("A window's tabs must be a JSON array"));
  if (window_key.empty()) return Result<std::nullptr_t>(fail("A window's tabs need the window's key"));
  // The label is copied because `window` is only a reference, and the worker may run after the
  // call has returned.
  return run_blocking([&app, label = window.label, vault_id = std::move(vault_id), key = std::move(window_key),
                       tabs = std::move(tabs)]() mutable -> Result<std::nullptr_t> {
    auto path = latest_session_path(app, vault_id);
    if (!path) return std::move(path).take_error();
    std::lock_guard lock(VAULT_SESSION_LOCK);
    auto loaded = read_session(*path);
    if (!loaded) return std::move(loaded).take_error();
    // Never written over: the holder's next load sets it aside.
    if (loaded->invalid) return fail(*loaded->invalid);
    // Null stands for no stored session; `with_window_tabs` starts a new object from it.
    Json stored = loaded->session.value_or(Json(nullptr));
    bool listed = stored.is_object() && stored.contains(window_tabs::kWindowTabsKey) &&
                  stored[window_tabs::kWindowTabsKey].contains(key);
    auto* writers = app.state<window_tabs::WindowTabWriters>();
    if (tabs.empty()) {
      if (writers != nullptr) writers->forget(key);
      // There is no list to remove, so the file is not rewritten, nor created when there is none.
      if (!listed) return nullptr;
    } else if (writers != nullptr) {
      // Before the list is in the file, so no load meanwhile takes it for a gone window's.
      writers->record(key, {label, vault_id});
    }
    Json next = window_tabs::with_window_tabs(std::move(stored), key, std::move(tabs));
    if (auto written = write_session_file(*path, next); !written) return std::move(written).take_error();
    return nullptr;
  });
}

}  // namespace fennowick_lib::features::vault_session::service
