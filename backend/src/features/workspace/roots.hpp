#pragma once
// The root each document window shows, the order in which windows claimed or were focused with
// their roots, and which window may save each vault's latest session.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/read.hpp"
#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace fennowick_lib::features::workspace::roots {

enum class RootKind { Vault, Folder };

// "vault" or "folder".
std::string_view root_kind_name(RootKind kind);
void to_json(base::json::Json& json, RootKind kind);

// A file opened by path: its root and its path below that root ("/"-separated, no leading "/").
struct OpenedFile {
  std::string root_id;
  std::string root_path;
  RootKind root_kind = RootKind::Folder;
  std::string note_path;

  bool operator==(const OpenedFile&) const = default;
};
FENNOWICK_JSON_RECORD(OpenedFile, root_id, root_path, root_kind, note_path)

// A root a window is to open.
struct LaunchRoot {
  std::string root_id;
  std::string root_path;
  RootKind root_kind = RootKind::Folder;

  bool operator==(const LaunchRoot&) const = default;
};
FENNOWICK_JSON_RECORD(LaunchRoot, root_id, root_path, root_kind)

// One root as a window has it open.
struct OpenRoot {
  std::string root_id;
  std::string root_path;
  RootKind kind = RootKind::Folder;

  bool operator==(const OpenRoot&) const = default;
};

// One window's claimed root.
struct WindowRoot {
  std::string label;
  std::string root_id;
  std::string root_path;
  // Taken at the window's last claim or focus; a larger number is always a later one.
  std::uint64_t seq = 0;
  RootKind kind = RootKind::Folder;
  bool holds_session = false;

  bool operator==(const WindowRoot&) const = default;
};

class WindowRoots {
 public:
  // Records the window's root, replacing its earlier claim; true when it now holds the
  // session. A window that held the session of another root passes it on, as closing it would:
  // `heir` gets the window that inherits it, if any.
  bool claim(const OpenRoot& root, std::string_view label, std::optional<std::string>* heir = nullptr);
  // Stamps the window's entry with the next number; the number is taken even without an entry.
  void touch(std::string_view label);
  // The window that most recently claimed or was focused with this root and kind.
  std::optional<std::string> newest_label_for(std::string_view root_id, RootKind kind) const;
  std::optional<WindowRoot> get(std::string_view label) const;
  // Every claimed root, in no particular order.
  std::vector<OpenRoot> snapshot() const;
  // Removes the window's entry; the label of the window that inherits the session, if any.
  std::optional<std::string> release_window(std::string_view label);

 private:
  // With the lock held, after `left` was removed: the newest window of its root takes the
  // session it held.
  std::optional<std::string> pass_session_on(const WindowRoot& left);
  std::uint64_t next_seq() { return sequence_.fetch_add(1, std::memory_order_relaxed) + 1; }

  mutable std::mutex mutex_;
  std::map<std::string, WindowRoot, std::less<>> entries_;
  std::atomic<std::uint64_t> sequence_{0};
};

// The root chosen for one file; never sent or stored.
struct ResolvedRoot {
  std::string root_id;
  std::string root_path;
  RootKind kind = RootKind::Folder;

  bool operator==(const ResolvedRoot&) const = default;
};

// The candidate folder with the most components that contains the path, component by component;
// of equal depths the later one. Nothing when none contains it.
std::optional<std::size_t> deepest_containing(const std::vector<std::string>& folders, const std::string& path);

// The folder of every entry of the vault registry, in stored order; empty when it cannot be read.
std::vector<std::string> registered_vault_paths(const platform::AppHandle& app);

// For a canonical file path: the deepest registered vault that contains it, else the deepest
// root a window has open, else its parent folder.
base::Result<ResolvedRoot> choose_root(const std::string& path, const std::vector<std::string>& vault_paths,
                                       const std::vector<OpenRoot>& open_roots);
base::Result<ResolvedRoot> resolve_root_for_file(const platform::AppHandle& app, const std::string& path);

// Commands, for the calling window.
bool claim_root_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window, const std::string& root_id,
                       const std::string& root_path, RootKind root_kind);
std::nullptr_t release_root_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window);

}  // namespace fennowick_lib::features::workspace::roots

namespace fennowick_lib::base::json {

template <>
struct Reader<features::workspace::roots::RootKind> {
  static Result<features::workspace::roots::RootKind> read(const Json& value);
};

// An object with the three keys, or an array of the three values in field order.
template <>
struct Reader<features::workspace::roots::LaunchRoot> {
  static Result<features::workspace::roots::LaunchRoot> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
