#pragma once
// The program's hooks into the shell: setup, menu events, the asset scheme and window events.

#include "platform/application.hpp"

namespace fennowick_lib::app {

shared::Status on_setup(platform::AppHandle& app);
void on_menu_event(platform::AppHandle& app, const std::string& id);
void serve_asset(platform::AppHandle& app, const platform::SchemeRequest& request, platform::SchemeResponder respond);
void on_window_event(platform::AppHandle& app, const platform::WindowEvent& event);

}  // namespace fennowick_lib::app
