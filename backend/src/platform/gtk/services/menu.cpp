// "menu": the key texts the program's own bindings give the menu's items, as they change.

#include <fmt/format.h>

#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

// {"texts": {"<item id>": "CmdOrCtrl+N" or null for none, ...}}
void relabel_menu_keys(const Call& call) {
  const base::json::Json* texts = call.member("texts");
  if (texts == nullptr || !texts->is_object()) return call.missing("texts");
  std::vector<menu::KeyTextChange> changes;
  for (const auto& [id, text] : texts->items()) {
    if (!text.is_null() && !text.is_string()) {
      return call.reject(fmt::format("set_key_texts: the key text of `{}` is neither text nor null", id));
    }
    changes.push_back({id, text.is_null() ? std::string() : text.get<std::string>()});
  }
  if (auto status = call.shell.set_menu_key_texts(changes); !status) return call.reject(status.error());
  call.resolve();
}

}  // namespace

std::unique_ptr<Service> menu_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "menu",
                                        std::map<std::string, CommandFunction, std::less<>>{
                                            {"set_key_texts", relabel_menu_keys},
                                        });
}

}  // namespace fennowick_lib::platform::gtk
