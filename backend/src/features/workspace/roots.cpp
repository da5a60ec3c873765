/*
 * Tracks which root each window shows and decides which root a file path belongs to. `claim` and
 * `release_window` keep the session flag with one window per vault id, handing it to the newest
 * remaining window when its holder leaves; the command functions then tell that heir by event. For
 * files, `resolve_root_for_file` gathers the registered vaults and a snapshot of the open roots
 * and leaves the choice to `choose_root`. The readers at the end parse the JSON form of a root.
 */
#include "features/workspace/roots.hpp"

#include <utility>

#include "base/text/utf8.hpp"
#include "features/workspace/window.hpp"
#include "platform/log.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"

namespace fennowick_lib::features::workspace::roots {

using base::json::Json;

namespace {

constexpr std::string_view kWorkspaceRootsLog = "fennowick_lib::features::workspace::roots";

}  // namespace

std::string_view root_kind_name(RootKind kind) { return kind == RootKind::Vault ? "vault" : "folder"; }

void to_json(Json& json, RootKind kind) { json = root_kind_name(kind); }

// Works in two steps under one lock: the window's old entry is removed, passing on its session if
// the root id changed, and then the new entry is built. `heir` is written just on a change of
// root, so the caller should start it empty.
bool WindowRoots::claim(const OpenRoot& root, std::string_view label, std::optional<std::string>* heir) {
  std::lock_guard lock(mutex_);
  if (auto existing = entries_.find(label); existing != entries_.end()) {
    WindowRoot left = std::move(existing->second);
    // The old entry must be gone before an heir is sought and before the scan below, or the window
    // could inherit from itself or be refused by its own flag. Claiming the same vault again
    // therefore keeps the session.
    entries_.erase(existing);
    if (left.root_id != root.root_id) {
      auto next = pass_session_on(left);
      // If A holds vault v1 while B (number 5) and C (number 7) also show it, and A claims v2,
      // then C becomes the heir.
      if (heir != nullptr) *heir = std::move(next);
    }
  }
  // Folders stay at false: a session belongs to vaults.
  bool holds_session = false;
  if (root.kind == RootKind::Vault) {
    // Any entry of the same id that holds the session counts, whatever kind it was claimed as.
    holds_session = true;
    for (const auto& [other_label, entry] : entries_) {
      if (entry.root_id == root.root_id && entry.holds_session) {
        holds_session = false;
        break;
      }
    }
  }
  std::string key(label);
  // The fresh number makes this window the newest for its root.
  entries_.insert_or_assign(key, WindowRoot{key, root.root_id, root.root_path, next_seq(), root.kind, holds_session});
  return holds_session;
}

void WindowRoots::touch(std::string_view label) {
  std::uint64_t seq = next_seq();
  std::lock_guard lock(mutex_);
  if (auto entry = entries_.find(label); entry != entries_.end()) entry->second.seq = seq;
}

std::optional<std::string> WindowRoots::newest_label_for(std::string_view root_id, RootKind kind) const {
  std::lock_guard lock(mutex_);
  const WindowRoot* newest = nullptr;
  for (const auto& [label, entry] : entries_) {
    // Id and kind must both match, so a folder window is not offered for a vault with the same id.
    if (entry.root_id != root_id || entry.kind != kind) continue;
    if (newest == nullptr || entry.seq > newest->seq) newest = &entry;
  }
  if (newest == nullptr) return std::nullopt;
  return newest->label;
}

std::optional<WindowRoot> WindowRoots::get(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(label);
  if (entry == entries_.end()) return std::nullopt;
  return entry->second;
}

std::vector<OpenRoot> WindowRoots::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<OpenRoot> roots;
  roots.reserve(entries_.size());
  for (const auto& [label, entry] : entries_) roots.push_back(OpenRoot{entry.root_id, entry.root_path, entry.kind});
  return roots;
}

std::optional<std::string> WindowRoots::release_window(std::string_view label) {
  // One lock over removal, choice of heir and flag update, so two releases cannot both pass on.
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  if (found == entries_.end()) return std::nullopt;
  // Moved out first, since the erase destroys the entry whose root and flag decide the heir.
  WindowRoot removed = std::move(found->second);
  entries_.erase(found);
  return pass_session_on(removed);
}

// Leaving without the session changes nothing. Otherwise the flag moves to the entry of the same
// root and kind with the highest number; if none is left, the next window to claim the vault gets
// it in `claim`.
std::optional<std::string> WindowRoots::pass_session_on(const WindowRoot& left) {
  if (!left.holds_session) return std::nullopt;
  WindowRoot* heir = nullptr;
  for (auto& [other_label, entry] : entries_) {
    if (entry.root_id != left.root_id || entry.kind != left.kind) continue;
    if (heir == nullptr || entry.seq > heir->seq) heir = &entry;
  }
  if (heir == nullptr) return std::nullopt;
  heir->holds_session = true;
  return heir->label;
}

std::optional<std::size_t> deepest_containing(const std::vector<std::string>& folders, const std::string& path) {
  std::optional<std::size_t> best;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!shared::storage::path_starts_with(path, folders[i])) continue;
    std::size_t depth = shared::storage::path_depth(folders[i]);
    // The first match is taken whatever its depth, and `>=` lets a later folder win a tie. For
    // "/a/b/n.md" among "/a", "/a/b" and "/a/bc" the result is index 1, as "/a/bc" does not
    // contain the file.
    if (!best || depth >= best_depth) {
      best = i;
      best_depth = depth;
    }
  }
  return best;
}

std::vector<std::string> registered_vault_paths(const platform::AppHandle& app) {
  std::vector<std::string> paths;
  auto store = shared::storage::load_store(app);
  // An unreadable registry looks like one without vaults, so files then resolve to an open root or
  // their parent folder.
  if (!store) return paths;
  for (const auto& entry : store->vaults) paths.push_back(entry.vault.path);
  return paths;
}

base::Result<ResolvedRoot> choose_root(const std::string& path, const std::vector<std::string>& vault_paths,
                                       const std::vector<OpenRoot>& open_roots) {
  // Vaults are tried first, so one wins even over a deeper open folder: with vault "/v" and
  // "/v/sub" open as a folder, "/v/sub/n.md" belongs to "/v".
  if (auto vault = deepest_containing(vault_paths, path)) {
    const std::string& folder = vault_paths[*vault];
    return ResolvedRoot{shared::storage::vault_id_for_path(folder), folder, RootKind::Vault};
  }
  std::vector<std::string> open_folders;
  open_folders.reserve(open_roots.size());
  for (const auto& root : open_roots) open_folders.push_back(root.root_path);
  if (auto open = deepest_containing(open_folders, path)) {
    // `open_folders` was filled in the order of `open_roots`, so the index fits both.
    const OpenRoot& root = open_roots[*open];
    return ResolvedRoot{root.root_id, root.root_path, root.kind};
  }
  std::filesystem::path file(path);
  std::filesystem::path parent = file.parent_path();
  // Both tests are needed: "/" is its own parent and is caught by having no relative path, while a
  // bare "n.md" has an empty parent.
  if (!file.has_relative_path() || parent.empty()) return base::fail(path + " has no containing folder");
  std::string folder = base::text::to_utf8_lossy(parent.native());
  // The id comes from the same function as a vault's, so it depends on the folder's path and not
  // on the kind.
  return ResolvedRoot{shared::storage::vault_id_for_path(folder), folder, RootKind::Folder};
}

base::Result<ResolvedRoot> resolve_root_for_file(const platform::AppHandle& app, const std::string& path) {
  std::vector<OpenRoot> open_roots;
  // Without the table no root counts as open, and the choice falls to the vaults or the parent
  // folder.
  if (auto* windows = app.state<WindowRoots>()) open_roots = windows->snapshot();
  return choose_root(path, registered_vault_paths(app), open_roots);
}

bool claim_root_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window, const std::string& root_id,
                       const std::string& root_path, RootKind root_kind) {
  auto* roots = app.state<WindowRoots>();
  // Without the table nobody can be refused the session.
  if (roots == nullptr) return true;
  std::optional<std::string> heir;
  bool holds = roots->claim(OpenRoot{root_id, root_path, root_kind}, window.label, &heir);
  if (heir) {
    platform::log::info(kWorkspaceRootsLog, "Window {} inherited the session {} held", *heir, window.label);
    // `claim` has released its lock by now, so the event is sent without holding it.
    app.emit_to(*heir, "window_session_granted", nullptr);
  }
  return holds;
}

std::nullptr_t release_root_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window) {
  if (auto* roots = app.state<WindowRoots>()) {
    if (auto heir = roots->release_window(window.label)) {
      app.emit_to(*heir, "window_session_granted", nullptr);
    }
  }
  // Done even when the window had no root entry or the table is absent.
  if (auto* targets = app.state<window::WindowTargets>()) targets->release(window.label);
  return nullptr;
}

}  // namespace fennowick_lib::features::workspace::roots

namespace fennowick_lib::base::json {

using features::workspace::roots::LaunchRoot;
using features::workspace::roots::RootKind;

Result<RootKind> Reader<RootKind>::read(const Json& value) {
  // These names must stay in step with `root_kind_name`, which writes them.
  return read_enum<RootKind>(value, {{"vault", RootKind::Vault}, {"folder", RootKind::Folder}});
}

Result<LaunchRoot> Reader<LaunchRoot>::read(const Json& value) {
  // The key order matters for the array form, whose values are matched by position.
  auto record = RecordReader::open(value, "LaunchRoot", {"root_id", "root_path", "root_kind"});
  if (!record) return std::move(record).take_error();
  // Each field is checked before the next is read, so the first bad one supplies the error and
  // `value()` below is reached with all three present.
  auto root_id = record->required<std::string>("root_id");
  if (!root_id) return std::move(root_id).take_error();
  auto root_path = record->required<std::string>("root_path");
  if (!root_path) return std::move(root_path).take_error();
  auto root_kind = record->required<RootKind>("root_kind");
  if (!root_kind) return std::move(root_kind).take_error();
  return LaunchRoot{std::move(root_id).value(), std::move(root_path).value(), root_kind.value()};
}

}  // namespace fennowick_lib::base::json
