#pragma once
// Document windows over the shell's labelled windows: their labels and order, creation and
// reveal, focus, launch targets, and the hooks that run when a window gains focus or is gone.
// The windows "settings" (the Settings window) and "pdf" (PDF mode) are not document windows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/json/read.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "features/workspace/roots.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "platform/window.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::workspace::window {

// The document window that gained focus most recently; never "settings".
class DocumentFocus {
 public:
  void set(std::string label);
  std::optional<std::string> get() const;
  // Clears the record only when it names this label.
  void clear_if(std::string_view label);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> label_;
};

// What a new window is to open. Written to the page; never read back.
struct WindowLaunch {
  struct File {
    roots::OpenedFile file;
    bool operator==(const File&) const = default;
  };
  struct NewFile {
    bool operator==(const NewFile&) const = default;
  };
  struct Root {
    roots::LaunchRoot root;
    // The window opens to receive a tab dragged out of another window.
    bool awaiting_tabs = false;
    bool operator==(const Root&) const = default;
  };

  std::variant<File, NewFile, Root> target;

  static WindowLaunch file(roots::OpenedFile file) { return {File{std::move(file)}}; }
  static WindowLaunch new_file() { return {NewFile{}}; }
  static WindowLaunch root(roots::LaunchRoot root, bool awaiting_tabs) {
    return {Root{std::move(root), awaiting_tabs}};
  }

  // The root id the target carries; nothing for a new file.
  std::optional<std::string_view> root_id() const;

  bool operator==(const WindowLaunch&) const = default;
};
// An object whose first key is `kind`: "file", "new_file" or "root".
void to_json(base::json::Json& json, const WindowLaunch& launch);

// Launch targets by window label; a target stays until it is released or replaced.
class WindowTargets {
 public:
  void assign(std::string label, WindowLaunch launch);
  std::optional<WindowLaunch> get(std::string_view label) const;
  void release(std::string_view label);
  // The labels whose target carries this root id, in the table's order.
  std::vector<std::string> labels_with_root(std::string_view root_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, WindowLaunch, std::less<>> targets_;
};

enum class WindowDirection { Next, Previous };

// Compared rank first: "main" (0, 0), "w<n>" (1, n), anything else (2, 0).
struct LabelOrderKey {
  std::uint8_t rank = 2;
  std::uint64_t number = 0;
  auto operator<=>(const LabelOrderKey&) const = default;
};

LabelOrderKey label_order_key(std::string_view label);

// "main" when no window has it, else the lowest "w<n>" that no open window has.
std::string next_free_label(const platform::AppHandle& app);

// Builds a hidden document window (centred when no position is given) and starts its reveal
// timer; the error is the shell's text, and a target, queued files or tabs left for a label whose
// window could not be built are released.
base::Status spawn_window_at(platform::AppHandle& app, std::string_view label,
                             std::optional<platform::LogicalPoint> position);

// Shows the window 2 s from now if its page has not shown it by then, on a detached thread.
void reveal_after_timeout(platform::AppHandle& app, std::string_view label);
// The same timer with any delay; the caller owns the thread. The handle must outlive it.
std::thread start_reveal_timer(platform::AppHandle& app, std::string label, std::chrono::milliseconds delay);

// Un-minimises, shows and focuses the window; false when there is none.
bool focus(platform::AppHandle& app, std::string_view label);
// `focus` for a window that is visible or minimised; a window its page has not shown yet stays.
void focus_if_shown(platform::AppHandle& app, std::string_view label);

// The label with the smallest order key, "settings" skipped; among equal keys the first seen.
std::optional<std::string> first_document_label(const std::vector<std::string>& labels);
// The document window focused last while it is still open, else the first document window.
std::optional<std::string> last_document_label(const platform::AppHandle& app);
// The first window in label order that reports focus ("settings" included), else the first
// window in that order; nothing only when no window is open.
std::optional<std::string> focused_label(const platform::AppHandle& app);

// A new document window with the next free label and no launch target.
base::Status open_empty_window(platform::AppHandle& app);
// Focuses the first document window, or opens an empty one when there is none.
base::Status focus_any_window(platform::AppHandle& app);

// Hooks for the shell's window events.
void forget_window(platform::AppHandle& app, std::string_view label);
void note_window_focused(platform::AppHandle& app, std::string_view label);

// Choosing a window and creating one happen one at a time, on the main thread (waited for
// from other threads), so two routings can never pick the same new label.
base::Status run_window_work(platform::AppHandle& app, const std::function<base::Status()>& work);

// Opens a Markdown file by path in the window that should show it. With `after_launch` off (the
// paths of the launch itself) the empty main window takes the first file; otherwise the window
// that most recently showed the file's root gets it. Failing that a window still opening that
// root receives it, else a new window opens for it.
base::Status route_to_window(platform::AppHandle& app, const std::string& path, const std::optional<std::string>& cwd,
                             bool after_launch);
// Queues the path for the window and tells it; false (the path dropped) when the window is gone.
bool hand_file_to_window(platform::AppHandle& app, std::string_view label, const std::string& path);
// A window that was given a target with this root and has not claimed a root yet.
std::optional<std::string> label_awaiting_root(const platform::AppHandle& app, std::string_view root_id);
// Focuses the window that shows this vault folder, or opens one for it.
base::Status open_window_for_vault(platform::AppHandle& app, const std::string& path);
base::Status open_window_for_new_file(platform::AppHandle& app);

// Commands, for the calling window.
std::nullptr_t show_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window);
base::Status open_new_window(platform::AppHandle& app);
// Routes each path in turn; the first failure ends it and the rest stay unopened.
shared::blocking::Deferred<base::Status> open_paths_in_windows(platform::AppHandle& app, std::vector<std::string> paths,
                                                               std::optional<std::string> cwd);
shared::blocking::Deferred<base::Status> open_vault_window(platform::AppHandle& app, std::string path);
std::nullptr_t focus_adjacent_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                     WindowDirection direction);
std::optional<WindowLaunch> get_window_target(platform::AppHandle& app, const platform::ipc::CallingWindow& window);
std::vector<std::string> take_pending_files(platform::AppHandle& app, const platform::ipc::CallingWindow& window);
// Each queued payload that is a JSON object, in the order queued; any other text is dropped with
// a warn line, never the others with it.
std::vector<std::string> take_handed_off_tabs(platform::AppHandle& app, const platform::ipc::CallingWindow& window);

// What lies under the point where a dragged tab was released.
struct TabDropTarget {
  // `Refused`: the point lies on a window the tab cannot join (another root, or no root).
  enum class Kind { Source, Window, NewWindow, Refused };
  Kind kind = Kind::Source;
  // The receiving window, for `Window`.
  std::string label;
  // Why, for `Refused`, in words for the user.
  std::string reason;

  bool operator==(const TabDropTarget&) const = default;
};
inline constexpr std::string_view kDropOnOtherRoot = "A tab can move only to a window of its own vault or folder";
inline constexpr std::string_view kDropOnWindowWithoutRoot = "A tab can move only to a window that shows its notes";
// {"kind": "source"}, {"kind": "window", "label": ...}, {"kind": "new_window"} or
// {"kind": "refused", "reason": ...}.
void to_json(base::json::Json& json, const TabDropTarget& target);

// A moved tab's payload must be a JSON object; the text itself travels unchanged.
base::Status check_tab_payload(std::string_view tab);

// The point in physical screen pixels. Only visible, unminimised windows whose frame can be read
// are hit, by their outer frame with the right and bottom edges outside. The dragging window
// itself answers "source"; of the other windows with the same root the one claimed or focused
// last answers "window". A point on other windows only is refused rather than opening a window
// over them; one on no window answers "new_window".
TabDropTarget resolve_tab_drop_target(platform::AppHandle& app, const platform::ipc::CallingWindow& window, double x,
                                      double y);
// Queues the tab for a window that shows the same root as the calling window, tells it and
// focuses it.
base::Status move_tab_to_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window, std::string label,
                                std::string tab);
// Opens a window on the calling window's claimed root to receive the tab; its label. When the
// window cannot be built nothing is left queued for the label, and the caller keeps the tab.
base::Result<std::string> detach_tab_to_new_window(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                                   roots::LaunchRoot root, std::string tab, std::optional<double> x,
                                                   std::optional<double> y);

}  // namespace fennowick_lib::features::workspace::window

namespace fennowick_lib::base::json {

template <>
struct Reader<features::workspace::window::WindowDirection> {
  static Result<features::workspace::window::WindowDirection> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
