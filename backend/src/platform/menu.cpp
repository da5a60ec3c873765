/*
 * Checks and edits the menu's data without touching any displayed menu. Both check_menu and
 * set_key_texts rely on parse_key_text to decide whether a key text is valid, and both treat an
 * empty text as no key.
 */
#include "platform/menu.hpp"

#include <fmt/format.h>

#include <set>

namespace fennowick_lib::platform::menu {

base::Result<KeyText> parse_key_text(std::string_view text) {
  KeyText key;
  std::string_view rest = text;
  while (!rest.empty()) {
    // Searching from index 1 keeps a leading plus as part of the text: "CmdOrCtrl++" splits at 9,
    // leaving "+", where no further plus is found, so it becomes the key.
    auto plus = rest.find('+', 1);  // "CmdOrCtrl++" would name the plus key itself
    std::string_view part = rest.substr(0, plus);
    if (plus == std::string_view::npos) {
      key.key = std::string(part);
      break;
    }
    rest = rest.substr(plus + 1);
    if (part == "CmdOrCtrl" || part == "Ctrl") {
      key.primary = true;
    } else if (part == "Shift") {
      key.shift = true;
    } else if (part == "Alt") {
      key.alt = true;
    } else {
      return base::fail(fmt::format("unknown modifier `{}` in the key `{}`", part, text));
    }
  }
  // Reached by empty text and by a trailing modifier such as "Ctrl+".
  if (key.key.empty()) return base::fail(fmt::format("no key in `{}`", text));
  return key;
}

base::Status check_menu(const MenuBar& bar) {
  std::set<std::string, std::less<>> ids;
  for (const auto& submenu : bar.submenus) {
    for (const auto& item : submenu.items) {
      if (item.kind != Item::Kind::Custom) continue;
      if (item.id.empty()) return base::fail(fmt::format("the item `{}` has no id", item.label));
      // Ids must be unique across all submenus, because set_key_texts changes only the first item
      // it finds.
      if (!ids.insert(item.id).second) return base::fail(fmt::format("the id `{}` is used twice", item.id));
      if (item.accelerator.empty()) continue;
      if (auto parsed = parse_key_text(item.accelerator); !parsed) return base::fail(parsed.error());
    }
  }
  return {};
}

base::Result<bool> set_key_texts(MenuBar& bar, const std::vector<KeyTextChange>& changes) {
  auto find = [&bar](std::string_view id) -> Item* {
    for (auto& submenu : bar.submenus) {
      for (auto& item : submenu.items) {
        if (item.kind == Item::Kind::Custom && item.id == id) return &item;
      }
    }
    return nullptr;
  };
  // Every change is checked before the first is applied, so an error leaves the bar untouched and
  // the second loop can use find's result without a null test.
  for (const auto& change : changes) {
    if (find(change.id) == nullptr) return base::fail(fmt::format("no menu item has the id `{}`", change.id));
    if (change.key_text.empty()) continue;
    if (auto parsed = parse_key_text(change.key_text); !parsed) return base::fail(parsed.error());
  }
  bool changed = false;
  for (const auto& change : changes) {
    Item* item = find(change.id);
    changed = changed || item->accelerator != change.key_text;
    item->accelerator = change.key_text;
  }
  return changed;
}

}  // namespace fennowick_lib::platform::menu
