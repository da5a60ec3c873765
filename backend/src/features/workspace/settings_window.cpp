/*
 * Opens the single Settings window, or signals the one already there, and passes it a navigation
 * target through a one-slot store in app state. open_settings builds the target from the tab, the
 * entry and the root held by the asking window, stores it, and only then emits an event or creates
 * the window. The event carries no data: take_settings_target hands out the stored target and
 * empties the slot.
 */
#include "features/workspace/settings_window.hpp"

#include <utility>

#include "features/settings/glass.hpp"
#include "features/workspace/window.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::features::workspace::settings_window {

namespace {

constexpr std::string_view kWorkspaceSettingsWindowLog = "fennowick_lib::features::workspace::settings_window";

}  // namespace

void SettingsTargets::replace(SettingsTarget target) {
  std::lock_guard lock(mutex_);
  pending_ = std::move(target);
}

std::optional<SettingsTarget> SettingsTargets::take() {
  std::lock_guard lock(mutex_);
  // Reads and clears under one lock, so two callers cannot both receive the same target.
  return std::exchange(pending_, std::nullopt);
}

platform::WindowConfig settings_window_config(platform::Compositing compositing) {
  platform::WindowConfig config;
  config.label = std::string(kSettingsLabel);
  config.page = "settings";
  config.title = "Settings";
  config.width = 820;
  config.height = 860;
  config.min_width = 720;
  config.min_height = 560;
  config.center = true;
  config.resizable = true;
  // Its page shows it once it has loaded and applied the target; the reveal timer covers a page
  // that never does.
  config.visible = false;
  config.title_bar_style = platform::TitleBarStyle::Overlay;
  config.hidden_title = true;
  config.traffic_light_position = platform::LogicalPoint{20, 22};
  config.compositing = compositing;
  // Its page binds none of the menu's keys; they go where the items go.
  config.menu_keys = true;
  return config;
}

base::Status open_settings(platform::AppHandle& app, const std::optional<std::string>& asking_label,
                           std::optional<std::string> tab, std::optional<std::string> entry_id) {
  auto* targets = app.state<SettingsTargets>();
  if (targets == nullptr) return base::fail("settings targets unavailable");
  auto* window_roots = app.state<roots::WindowRoots>();
  if (window_roots == nullptr) return base::fail("window roots unavailable");

  SettingsTarget target{std::move(tab), std::move(entry_id), std::nullopt, std::nullopt};
  if (asking_label) {
    if (auto root = window_roots->get(*asking_label)) {
      target.vault_id = root->root_id;
      target.root_kind = root->kind;
    }
  }
  // Stored before any window work starts, so a page that asks as soon as it loads or hears the
  // event finds this target.
  targets->replace(std::move(target));

  // The existence check and the creation form one piece of serialized work; apart, two requests
  // could both find no window and both build one.
  return window::run_window_work(app, [&app]() -> base::Status {
    if (app.window_exists(kSettingsLabel)) {
      app.emit_to(kSettingsLabel, kSettingsNavigateEvent, nullptr);
      window::focus_if_shown(app, kSettingsLabel);
      return {};
    }
    platform::log::info(kWorkspaceSettingsWindowLog, "Opening the Settings window");
    if (auto built = app.create_window(settings_window_config(settings::glass::window_compositing(app))); !built)
      return built;
    // Reached only after a successful build; the window starts hidden, and this timer shows it if
    // its page does not.
    window::reveal_after_timeout(app, kSettingsLabel);
    return {};
  });
}

base::Status open_settings_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                  std::optional<std::string> tab, std::optional<std::string> entry_id) {
  return open_settings(app, window.label, std::move(tab), std::move(entry_id));
}

std::optional<SettingsTarget> take_settings_target(platform::AppHandle& app) {
  auto* targets = app.state<SettingsTargets>();
  if (targets == nullptr) return std::nullopt;
  return targets->take();
}

}  // namespace fennowick_lib::features::workspace::settings_window
