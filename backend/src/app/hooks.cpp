#include "app/hooks.hpp"

#include "features/workspace/window.hpp"

namespace fennowick_lib::app {

shared::Status on_setup(platform::AppHandle&) {
  // The application menu is installed here once the menu exists; setup never fails start-up.
  return {};
}

void on_menu_event(platform::AppHandle&, const std::string&) {}

void serve_asset(platform::AppHandle&, const platform::SchemeRequest&, platform::SchemeResponder respond) {
  // No roots are served yet: every note image is unknown.
  respond(platform::SchemeResponse{404, {}, {}});
}

void on_window_event(platform::AppHandle& app, const platform::WindowEvent& event) {
  namespace window = features::workspace::window;
  switch (event.kind) {
    case platform::WindowEvent::Kind::Destroyed:
      window::forget_window(app, event.label);
      break;
    case platform::WindowEvent::Kind::Focused:
      window::note_window_focused(app, event.label);
      break;
    default:
      break;
  }
}

}  // namespace fennowick_lib::app
