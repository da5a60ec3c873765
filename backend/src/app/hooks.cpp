#include "app/hooks.hpp"

#include "features/notes/asset_roots.hpp"
#include "features/settings/glass.hpp"
#include "features/settings/service.hpp"
#include "features/watcher/service.hpp"
#include "features/workspace/menu.hpp"
#include "features/workspace/window.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "shared/storage/asset_scheme.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::app {

namespace {

constexpr std::string_view kHooksLog = "fennowick_lib::app";

}  // namespace

base::Status on_setup(platform::AppHandle& app) {
  // Setup never fails start-up.
  if (std::size_t removed = shared::storage::remove_stale_store_temporaries(app); removed > 0) {
    platform::log::info(kHooksLog, "Removed {} temporary files that interrupted writes left", removed);
  }
  features::workspace::menu::install(app);
  // The configured window was built before any settings were read.
  if (auto stored = features::settings::service::load_settings(app))
    features::settings::glass::follow_stored(app, *stored);
  return {};
}

void on_menu_event(platform::AppHandle& app, const std::string& id) {
  features::workspace::menu::handle_event(app, id);
}

void serve_asset(platform::AppHandle& app, const platform::SchemeRequest& request, platform::SchemeResponder respond) {
  serve_asset_from([&app] { return features::notes::service::asset_roots(app); }, request, std::move(respond));
}

void serve_asset_from(std::function<shared::storage::AssetRoots()> roots, const platform::SchemeRequest& request,
                      platform::SchemeResponder respond) {
  // The file is found and opened on a worker, and its bytes stream from the open descriptor:
  // neither a slow disk nor a large file stalls the main loop, which the responder answers on.
  platform::runtime::spawn_blocking_raw([roots = std::move(roots), request, respond = std::move(respond)] {
    platform::SchemeResponse response{404, {}, {}};
    try {
      response = shared::storage::handle_asset_request(request, roots());
    } catch (const std::exception&) {
      // Out of memory, say: the page sees a file it cannot have.
    }
    respond(std::move(response));
  });
}

void on_window_event(platform::AppHandle& app, const platform::WindowEvent& event) {
  namespace window = features::workspace::window;
  switch (event.kind) {
    case platform::WindowEvent::Kind::Destroyed:
      window::forget_window(app, event.label);
      features::watcher::service::forget_window(app, event.label);
      break;
    case platform::WindowEvent::Kind::PageEnded:
      // A crashed or reloaded page never unwatches what it watched.
      features::watcher::service::forget_window(app, event.label);
      break;
    case platform::WindowEvent::Kind::Focused:
      window::note_window_focused(app, event.label);
      break;
    default:
      break;
  }
}

}  // namespace fennowick_lib::app
