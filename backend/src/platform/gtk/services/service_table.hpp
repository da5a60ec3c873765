#pragma once
// The shell's built-in services have the shape of every other service (platform::Service): a
// name and a table of commands, each a function of one call.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/shell.hpp"

namespace fennowick_lib::platform::gtk {

// One allowed "plugin:<service>|<command>" request on its way to its command.
struct Call {
  GtkShell& shell;
  ipc::InvokeRequest& request;

  const std::string& name() const { return request.command; }
  const base::json::Json* member(std::string_view key) const { return ipc::payload_member(request.payload, key); }
  std::optional<std::string> text(std::string_view key) const;
  // The window a command acts on: the one it names, else the caller's own.
  WindowEntry* target_window() const;
  // The window whose page sent the request.
  WindowEntry* calling_window() const;

  void resolve(base::json::Json value = nullptr) const { request.responder->resolve(std::move(value)); }
  void reject(const std::string& message) const;
  void missing(std::string_view key) const;
};

using CommandFunction = void (*)(const Call&);

class TableService final : public Service {
 public:
  TableService(GtkShell& shell, std::string name, std::map<std::string, CommandFunction, std::less<>> commands);

  std::string name() const override { return name_; }
  bool handle(AppHandle& app, std::string_view command, ipc::InvokeRequest& request) override;

 private:
  GtkShell& shell_;
  std::string name_;
  std::map<std::string, CommandFunction, std::less<>> commands_;
};

// A command of a window: the window it names (else the caller's), or "window not found".
template <void (*Run)(const Call&, WindowEntry&)>
void on_target_window(const Call& call) {
  WindowEntry* window = call.target_window();
  if (window == nullptr) return call.reject("window not found");
  Run(call, *window);
}

// A command of the calling window, refused once that window is gone.
template <void (*Run)(const Call&, WindowEntry&)>
void on_calling_window(const Call& call) {
  WindowEntry* window = call.calling_window();
  if (window == nullptr) return call.reject("the calling window is gone");
  Run(call, *window);
}

std::unique_ptr<Service> event_service(GtkShell& shell);
std::unique_ptr<Service> window_service(GtkShell& shell);
std::unique_ptr<Service> menu_service(GtkShell& shell);
std::unique_ptr<Service> webview_service(GtkShell& shell);
std::unique_ptr<Service> clipboard_service(GtkShell& shell);
std::unique_ptr<Service> log_service(GtkShell& shell);
std::unique_ptr<Service> dialog_service(GtkShell& shell);
std::unique_ptr<Service> opener_service(GtkShell& shell);
std::unique_ptr<Service> process_service(GtkShell& shell);

// The built-in services the registrations ask for.
std::vector<std::unique_ptr<Service>> builtin_services(GtkShell& shell, const Registrations& registrations);

}  // namespace fennowick_lib::platform::gtk
