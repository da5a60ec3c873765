#pragma once
// Each vault's latest session, in `.fennowick/sessions/latest.json` at the vault's root: the
// object the page sent, kept opaque, written with its keys sorted at every depth. The session
// carries unsaved drafts, so the file may be large; it is read with the session store's size
// limit and never written above it.
//
// A file that holds no session (not JSON, not an object, too large) is never written over: the
// first load to meet it moves it aside to `latest.json.invalid-<ms>`, logs that and fails with a
// text beginning "vault_session_moved:" and naming the new place, so the window can tell the
// user; the next save starts a fresh file.
//
// The other windows of the vault keep their unsaved tabs in the same file (`window_tabs`): each
// replaces its own list, the holder's saves keep the others' lists, and a load hands the holder
// only the lists of windows that are gone, for it to take in.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::vault_session::service {

inline constexpr std::string_view kSessionFolder = ".fennowick/sessions";
inline constexpr std::string_view kSessionFile = "latest.json";
inline constexpr std::string_view kMovedPrefix = "vault_session_moved:";
inline constexpr std::string_view kNotAnObject = "Vault session root must be a JSON object";

// Held while a session file is written or set aside, so a load never sets aside a file that a
// save has just replaced with a good one.
extern std::mutex VAULT_SESSION_LOCK;

// The session file of the vault (or folder root); creates `.fennowick/sessions` with every
// missing ancestor first.
base::Result<std::filesystem::path> latest_session_path(platform::AppHandle& app, std::string_view vault_id);
// The object, or the reader's reason with its place, or `kNotAnObject`.
base::Result<base::json::Json> parse_vault_session(std::string_view bytes);
// The file form: two blanks of indent, keys in ascending byte order at every depth, numbers as
// received, no line break after the last brace.
std::string vault_session_text(const base::json::Json& session);

// The commands; the file work runs on the blocking pool. A load leaves out the lists of windows
// that are still open on the vault. The holder's save names the lists it has taken in
// (`taken_windows`); they go in the same write.
shared::blocking::Deferred<base::Result<base::json::Json>> load_latest_vault_session(platform::AppHandle& app,
                                                                                     std::string vault_id);
shared::blocking::Deferred<base::Result<std::nullptr_t>> save_latest_vault_session(
    platform::AppHandle& app, std::string vault_id, base::json::Json session,
    std::optional<std::vector<std::string>> taken_windows = std::nullopt);
// A window without the session replaces its own list of unsaved tabs (an array; empty removes it).
shared::blocking::Deferred<base::Result<std::nullptr_t>> save_window_vault_tabs(
    platform::AppHandle& app, const platform::ipc::CallingWindow& window, std::string vault_id, std::string window_key,
    base::json::Json tabs);

}  // namespace fennowick_lib::features::vault_session::service
