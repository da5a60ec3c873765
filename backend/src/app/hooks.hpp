#pragma once
// The program's hooks into the shell: setup, menu events, the asset scheme and window events.

#include <functional>

#include "platform/application.hpp"
#include "shared/storage/asset_scheme.hpp"

namespace fennowick_lib::app {

base::Status on_setup(platform::AppHandle& app);
void on_menu_event(platform::AppHandle& app, const std::string& id);
void serve_asset(platform::AppHandle& app, const platform::SchemeRequest& request, platform::SchemeResponder respond);
// Answers an asset request on a worker with the roots `roots` gives there.
void serve_asset_from(std::function<shared::storage::AssetRoots()> roots, const platform::SchemeRequest& request,
                      platform::SchemeResponder respond);
void on_window_event(platform::AppHandle& app, const platform::WindowEvent& event);

}  // namespace fennowick_lib::app
