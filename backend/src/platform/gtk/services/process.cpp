// "process": restarting (after an update) and ending the application.

#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

// The answer goes out first, because the restart ends by replacing this process.
void restart_process(const Call& call) {
  call.resolve();
  call.shell.restart_when_prepared();
}

// A code that is absent or not an integer ends the application with 0. The page is answered before
// the exit begins, since on the main thread exit acts at once.
void exit_process(const Call& call) {
  const base::json::Json* code = call.member("code");
  call.resolve();
  call.shell.exit(code && code->is_number_integer() ? code->get<int>() : 0);
}

}  // namespace

std::unique_ptr<Service> process_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "process",
                                        std::map<std::string, CommandFunction, std::less<>>{
                                            {"restart", restart_process},
                                            {"exit", exit_process},
                                        });
}

}  // namespace fennowick_lib::platform::gtk
