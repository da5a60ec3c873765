// "webview": printing the calling page with the system's print dialog.

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

void print(const Call& call, WindowEntry& window) {
  auto operation = adopt(webkit_print_operation_new(window.view));
  webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window.window));
  call.resolve();
}

}  // namespace

std::unique_ptr<Service> webview_service(GtkShell& shell) {
  return std::make_unique<TableService>(
      shell, "webview", std::map<std::string, CommandFunction, std::less<>>{{"print", on_calling_window<print>}});
}

}  // namespace fennowick_lib::platform::gtk
