// The shell's service commands, "plugin:<service>|<command>": each is checked against the
// permission table, then handed to the service of that name.

#include "platform/gtk/services/service_table.hpp"

#include <fmt/format.h>

#include "platform/log.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using base::json::Json;

constexpr std::string_view kGtkServicesServiceTableLog = "fennowick_lib::platform::gtk";
constexpr std::string_view kServicePrefix = "plugin:";

void not_supported(ipc::InvokeRequest& request) {
  request.responder->reject(Json(fmt::format("{} is not supported by this shell", request.command)));
}

}  // namespace

// Absent and wrongly typed values both give nullopt, so a command that needs text reports a number
// there as a missing key.
std::optional<std::string> Call::text(std::string_view key) const {
  const base::json::Json* value = member(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A label that matches no window gives null; it does not fall back to the calling window.
WindowEntry* Call::target_window() const {
  auto label = text("label");
  return shell.find_window(label ? *label : request.window_label);
}

WindowEntry* Call::calling_window() const { return shell.find_window(request.window_label); }

void Call::reject(const std::string& message) const { request.responder->reject(Json(message)); }

void Call::missing(std::string_view key) const { reject(fmt::format("{}: missing required key {}", name(), key)); }

TableService::TableService(GtkShell& shell, std::string name,
                           std::map<std::string, CommandFunction, std::less<>> commands)
    : shell_(shell), name_(std::move(name)), commands_(std::move(commands)) {}

// False means the table has no such command and the request is still unanswered, which leaves the
// answer to dispatch_service_command. True says only that the command ran: it may have rejected,
// or may answer later from another thread.
bool TableService::handle(AppHandle&, std::string_view command, ipc::InvokeRequest& request) {
  auto found = commands_.find(command);
  if (found == commands_.end()) return false;
  // The Call holds references, so a command that goes on working afterwards must copy what it
  // needs.
  found->second(Call{shell_, request});
  return true;
}

// The order here is the order in which GtkShell::initialise starts the services. The first five
// are always present; the rest depend on the registrations.
std::vector<std::unique_ptr<Service>> builtin_services(GtkShell& shell, const Registrations& registrations) {
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(event_service(shell));
  services.push_back(window_service(shell));
  services.push_back(menu_service(shell));
  services.push_back(webview_service(shell));
  services.push_back(clipboard_service(shell));
  if (registrations.logging) services.push_back(log_service(shell));
  if (registrations.dialog) services.push_back(dialog_service(shell));
  if (registrations.opener) services.push_back(opener_service(shell));
  if (registrations.process) services.push_back(process_service(shell));
  return services;
}

// The command must begin with the prefix, which dispatch_invoke has checked. "plugin:event|listen"
// splits into "event" and "listen"; without a bar the whole rest is the service and the command is
// empty.
void dispatch_service_command(GtkShell& shell, ipc::InvokeRequest& request) {
  std::string_view rest = std::string_view(request.command).substr(kServicePrefix.size());
  auto bar = rest.find('|');
  std::string_view service = rest.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  // A request with a body error is answered with it before a service can read the payload.
  if (request.body_error) return request.responder->reject(Json(*request.body_error));

  for (const auto& provider : shell.services()) {
    if (provider->name() != service) continue;
    if (provider->handle(shell, command, request)) return;
    // The first service of that name decides; a later one with the same name is not asked.
    break;
  }
  log::debug(kGtkServicesServiceTableLog, "Unsupported service command {}", request.command);
  not_supported(request);
}

}  // namespace fennowick_lib::platform::gtk
