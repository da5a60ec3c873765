// Tabs dragged out of one document window: where they land, and how they reach another window
// or a new one.

#include <utility>

#include "base/json/parse.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/window.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::features::workspace::window {

using base::fail;
using base::json::Json;

namespace {

constexpr std::string_view kWorkspaceTabMovesLog = "fennowick_lib::features::workspace::window";

// The right and bottom edges are excluded: a frame at x 100 with width 200 takes 100 up to, but
// not including, 300. Two windows side by side therefore never both claim the shared edge.
bool frame_hits(const platform::WindowFrame& frame, double x, double y) {
  return frame.x <= x && frame.y <= y && x < frame.x + frame.width && y < frame.y + frame.height;
}

// A window the user can see: shown, not minimised, its frame readable.
std::optional<platform::WindowFrame> visible_frame(const platform::AppHandle& app, std::string_view label) {
  // Both defaults lean towards leaving a window out: unknown visibility counts as hidden, and an
  // unknown minimized state counts as minimized.
  if (!app.is_window_visible(label).value_or(false)) return std::nullopt;
  if (app.is_window_minimized(label).value_or(true)) return std::nullopt;
  return app.window_outer_frame(label);
}

}  // namespace

void to_json(Json& json, const TabDropTarget& target) {
  // Only the key that belongs to the kind is written: "label" for a window, "reason" for a
  // refusal. For the other kinds both are absent, not null.
  json = Json::object();
  switch (target.kind) {
    case TabDropTarget::Kind::Source:
      json["kind"] = "source";
      break;
    case TabDropTarget::Kind::Window:
      json["kind"] = "window";
      json["label"] = target.label;
      break;
    case TabDropTarget::Kind::NewWindow:
      json["kind"] = "new_window";
      break;
    case TabDropTarget::Kind::Refused:
      json["kind"] = "refused";
      json["reason"] = target.reason;
      break;
  }
}

// Checks the outer shape alone: "[]" parses but is refused, and the fields inside an object are
// not looked at.
base::Status check_tab_payload(std::string_view tab) {
  auto parsed = base::json::parse(tab);
  if (!parsed) return fail("invalid tab payload: " + parsed.error());
  if (!parsed->is_object()) return fail("invalid tab payload: the tab must be a JSON object");
  return {};
}

TabDropTarget resolve_tab_drop_target(platform::AppHandle& app, const platform::ipc::CallingWindow& window, double x,
                                      double y) {
  auto* window_roots = app.state<roots::WindowRoots>();
  if (window_roots == nullptr) return {TabDropTarget::Kind::NewWindow, {}, {}};
  auto source = window_roots->get(window.label);
  // A window that holds no root has nothing to match other windows against, so its tab stays where
  // it is.
  if (!source) return {TabDropTarget::Kind::Source, {}, {}};
  std::optional<std::pair<std::uint64_t, std::string>> best;
  std::optional<std::string_view> refusal;
  // Looks at every window under the point instead of stopping at the first match, since a later
  // one may rank higher. The source window is the exception: if the loop reaches it, the tab
  // stays, even where another window overlaps it.
  for (const auto& label : app.window_labels()) {
    auto frame = visible_frame(app, label);
    if (!frame || !frame_hits(*frame, x, y)) continue;
    if (label == window.label) return {TabDropTarget::Kind::Source, {}, {}};
    auto entry = window_roots->get(label);
    if (!entry || entry->root_id != source->root_id) {
      // Another root says more than a window without one.
      if (!refusal || entry) refusal = entry ? kDropOnOtherRoot : kDropOnWindowWithoutRoot;
      continue;
    }
    // The highest seq wins: with matching windows of seq 4 and 9 under the point, the one with 9
    // is kept, whatever order the labels come in.
    if (!best || entry->seq >= best->first) best.emplace(entry->seq, label);
  }
  // A usable window outranks a refusal noted on the way. The new-window result below is left for a
  // point that hit no visible window.
  if (best) return {TabDropTarget::Kind::Window, std::move(best->second), {}};
  if (refusal) return {TabDropTarget::Kind::Refused, {}, std::string(*refusal)};
  return {TabDropTarget::Kind::NewWindow, {}, {}};
}

base::Status move_tab_to_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window, std::string label,
                                std::string tab) {
  auto* tabs = app.state<handoff::TabHandoffs>();
  if (tabs == nullptr) return fail("tab handoffs unavailable");
  if (!app.window_exists(label)) return fail("window " + label + " is gone");
  // The tab names its note by a path below the root it left: another root would open another file.
  if (auto* window_roots = app.state<roots::WindowRoots>()) {
    auto source = window_roots->get(window.label);
    auto receiver = window_roots->get(label);
    if (!source || !receiver || receiver->root_id != source->root_id) {
      return fail("window " + label + " does not show the root of window " + window.label);
    }
  }
  // The last check before anything is queued, so a refused move leaves no trace in the receiving
  // window.
  if (auto checked = check_tab_payload(tab); !checked) return checked;
  // Queued before the event goes out: the event carries no data, and the receiving page collects
  // the tab with take_handed_off_tabs.
  tabs->push(label, std::move(tab));
  app.emit_to(label, "window_receive_tab", nullptr);
  focus(app, label);
  return {};
}

base::Result<std::string> detach_tab_to_new_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                                   roots::LaunchRoot root, std::string tab, std::optional<double> x,
                                                   std::optional<double> y) {
  auto* targets = app.state<WindowTargets>();
  if (targets == nullptr) return fail("window targets unavailable");
  auto* tabs = app.state<handoff::TabHandoffs>();
  if (tabs == nullptr) return fail("tab handoffs unavailable");
  // The root the window has claimed, not the one its page says: the new window must open the
  // root the tab's path belongs to.
  if (auto* window_roots = app.state<roots::WindowRoots>()) {
    auto claimed = window_roots->get(window.label);
    if (!claimed) return fail("window " + window.label + " has claimed no root");
    root = roots::LaunchRoot{claimed->root_id, claimed->root_path, claimed->kind};
  }
  if (auto checked = check_tab_payload(tab); !checked) return std::move(checked).take_error();
  std::optional<platform::LogicalPoint> position;
  // Both coordinates are needed; with only one given, the position stays empty and the new window
  // is centred.
  if (x && y) position = platform::LogicalPoint{*x, *y};
  std::string label;
  // Capturing locals by reference works because run_window_work returns only once the work has run
  // or been dropped. That is also how label is filled in for the return below.
  auto spawned = run_window_work(app, [&]() -> base::Status {
    label = next_free_label(app);
    platform::log::info(kWorkspaceTabMovesLog, "Detaching a tab into window {} on {}", label, root.root_path);
    // The target and the tab are stored under the label before the window exists, so its page
    // finds both however early it asks. If the build fails and no such window exists,
    // spawn_window_at clears them again.
    targets->assign(label, WindowLaunch::root(root, true));
    tabs->push(label, tab);
    return spawn_window_at(app, label, position);
  });
  if (!spawned) return std::move(spawned).take_error();
  return label;
}

std::vector<std::string> take_handed_off_tabs(platform::AppHandle& app, const platform::ipc::CallingWindow& window) {
  auto* tabs = app.state<handoff::TabHandoffs>();
  if (tabs == nullptr) return {};
  std::vector<std::string> taken = tabs->take(window.label);
  std::vector<std::string> usable;
  usable.reserve(taken.size());
  // The queue has already been emptied, so a payload that fails the check is gone after the
  // warning; the others keep their order.
  for (auto& tab : taken) {
    if (auto checked = check_tab_payload(tab); !checked) {
      platform::log::warn(kWorkspaceTabMovesLog, "Dropping a tab handed to window {}: {}", window.label,
                          checked.error());
      continue;
    }
    usable.push_back(std::move(tab));
  }
  return usable;
}

}  // namespace fennowick_lib::features::workspace::window
