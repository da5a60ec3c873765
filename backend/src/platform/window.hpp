#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/json/value.hpp"

namespace fennowick_lib::platform {

struct Rgba {
  unsigned char red = 0, green = 0, blue = 0, alpha = 255;
};

enum class TitleBarStyle { Visible, Overlay, Transparent };

// How a window's web view draws its page. WebKit composites in GL, also where the machine's only
// GL is a software renderer; there drawing on the CPU takes less memory and time, but draws no
// backdrop filters.
enum class Compositing {
  Gl,
  // On the CPU where only software renderers exist, else in GL.
  CpuWithoutGpu,
};

struct LogicalPoint {
  double x = 0;
  double y = 0;
};

// A window's outer frame (decorations included) on the screen, in physical pixels.
struct WindowFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// How a window is built. The title-bar fields describe a macOS overlay title bar; this shell
// keeps them but draws an ordinary decorated window.
struct WindowConfig {
  std::string label;
  // A page of the embedded front end: "index.html" opens the origin's root, any other name is
  // joined to it ("settings" opens "/settings").
  std::string page = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  // The smallest inner size the user may resize it to; 0 leaves it to the content.
  double min_width = 0;
  double min_height = 0;
  std::optional<LogicalPoint> position;
  bool center = false;
  bool visible = true;
  // Drawn off the screen and never shown: the page runs, lays out and prints as in a shown
  // window (a window that is only hidden has no size and its page is throttled).
  bool offscreen = false;
  bool focused = true;
  bool resizable = true;
  std::optional<Rgba> background;
  bool drag_drop_enabled = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  std::optional<LogicalPoint> traffic_light_position;
  // A window drawn off the screen always draws on the CPU.
  Compositing compositing = Compositing::Gl;
  // For a page without key bindings of its own for the menu's program items: a key it leaves
  // unhandled runs the item that shows it, as choosing the item does.
  bool menu_keys = false;
  // Answers the program knows before the page loads, by command: the page's first call of each
  // has its answer at once, without a round trip to the back end; later calls ask as usual.
  base::json::Json answered_commands = base::json::Json::object();
};

}  // namespace fennowick_lib::platform
