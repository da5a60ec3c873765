// "webview": printing the calling page with the system's print dialog.

#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

// Through the print bridge: the paper chosen in the dialog is the one later exports lay out for.
void print_page(const Call& call, WindowEntry& window) {
  auto opened = call.shell.print_bridge()->open_print_dialog(window.label);
  if (!opened) return call.reject(opened.error());
  call.resolve();
}

}  // namespace

std::unique_ptr<Service> webview_service(GtkShell& shell) {
  return std::make_unique<TableService>(
      shell, "webview", std::map<std::string, CommandFunction, std::less<>>{{"print", on_calling_window<print_page>}});
}

}  // namespace fennowick_lib::platform::gtk
