#pragma once
// The one Settings window ("settings"): where it opens (a tab, a setting, the vault of the window
// that asked), kept until its page takes it, and the window itself.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "features/workspace/roots.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "platform/window.hpp"

namespace fennowick_lib::features::workspace::settings_window {

inline constexpr std::string_view kSettingsLabel = "settings";
inline constexpr std::string_view kSettingsNavigateEvent = "settings_navigate";

struct SettingsTarget {
  std::optional<std::string> tab;
  std::optional<std::string> entry_id;
  // The root the asking window holds; nothing when it holds none or no window asked.
  std::optional<std::string> vault_id;
  std::optional<roots::RootKind> root_kind;

  bool operator==(const SettingsTarget&) const = default;
};
// Every key present, null when empty.
FENNOWICK_JSON_RECORD(SettingsTarget, tab, entry_id, vault_id, root_kind)

// At most one pending target; a newer one replaces one that was never taken.
class SettingsTargets {
 public:
  void replace(SettingsTarget target);
  std::optional<SettingsTarget> take();

 private:
  std::mutex mutex_;
  std::optional<SettingsTarget> pending_;
};

platform::WindowConfig settings_window_config(platform::Compositing compositing);

// Leaves the target for the Settings window, then tells the open window (bringing it forward
// when it is shown) or builds a new one.
base::Status open_settings(platform::AppHandle& app, const std::optional<std::string>& asking_label,
                           std::optional<std::string> tab, std::optional<std::string> entry_id);

// Commands.
base::Status open_settings_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                  std::optional<std::string> tab, std::optional<std::string> entry_id);
std::optional<SettingsTarget> take_settings_target(platform::AppHandle& app);

}  // namespace fennowick_lib::features::workspace::settings_window
