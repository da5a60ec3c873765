#pragma once
// The application's menu bar as plain data: submenus of items that are either the program's own
// (reported by id through the menu-event hook) or standard items the shell carries out itself.
// Key texts are shown beside the items only: the shell registers no accelerator for them, so
// every key reaches the page first.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace fennowick_lib::platform::menu {

// Standard items with the shell's own labels and keys.
enum class Standard {
  About,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize,
  Fullscreen,
};

struct Item {
  enum class Kind { Custom, Standard, Separator };
  Kind kind = Kind::Separator;
  // Custom items: the id the menu-event hook receives, the label and the key text
  // ("CmdOrCtrl+Shift+N"; empty for none).
  std::string id;
  std::string label;
  std::string accelerator;
  bool enabled = true;
  Standard standard = Standard::About;

  static Item custom(std::string id, std::string label, std::string accelerator = {}) {
    Item item;
    item.kind = Kind::Custom;
    item.id = std::move(id);
    item.label = std::move(label);
    item.accelerator = std::move(accelerator);
    return item;
  }
  static Item of(Standard standard) {
    Item item;
    item.kind = Kind::Standard;
    item.standard = standard;
    return item;
  }
  static Item separator() { return Item{}; }
};

struct Submenu {
  std::string label;
  std::vector<Item> items;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

// A key text split into its modifiers and key, as the shell shows it.
struct KeyText {
  bool primary = false;  // CmdOrCtrl: Ctrl on this desktop
  bool shift = false;
  bool alt = false;
  // One character ("N", "=", ",", "0") or a named key ("F11").
  std::string key;
  bool operator==(const KeyText&) const = default;
};

// "CmdOrCtrl+Alt+P" and the like; the error names the text when a part is not known or the key
// is missing.
base::Result<KeyText> parse_key_text(std::string_view text);

// Every custom item's key text parses and no two custom items share an id.
base::Status check_menu(const MenuBar& bar);

// A custom item's id and the key text to show beside it (empty: none).
struct KeyTextChange {
  std::string id;
  std::string key_text;
};

// Shows new key texts beside the named custom items; the keys the program's own bindings give
// them may change while it runs. Nothing changes when an id names no custom item or a text does
// not parse; otherwise the result tells whether any text differs from before.
base::Result<bool> set_key_texts(MenuBar& bar, const std::vector<KeyTextChange>& changes);

}  // namespace fennowick_lib::platform::menu
