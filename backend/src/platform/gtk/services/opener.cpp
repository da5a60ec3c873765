// "opener": URLs in the system's handler for them, and files shown in the file manager.

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/storage/io_error.hpp"
#include "platform/gtk/gobject.hpp"
#include "platform/gtk/services/service_table.hpp"
#include "platform/permissions.hpp"
#include "platform/runtime.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using base::json::Json;

// The fallback text covers a failure that left no GError behind.
std::string opener_message(const GErrorPtr& error, std::string_view otherwise) {
  return error ? std::string(error->message) : std::string(otherwise);
}

void open_url(const Call& call) {
  auto url = call.text("url");
  if (!url) return call.missing("url");
  // Schemes compare without regard to case ("HTTPS:" is "https:").
  std::string normalised = *url;
  for (char& c : normalised) {
    if (c == ':') break;
    c = static_cast<char>(g_ascii_tolower(c));
  }
  const auto& scopes = call.shell.context().permissions.service_scopes;
  auto scope = scopes.find("opener");
  // Without an "opener" scope no URL is opened. The text checked here is the same normalised one
  // that is launched below, so the two cannot differ.
  if (scope == scopes.end() || !permissions::url_in_scope(scope->second, normalised)) {
    return call.reject(fmt::format("Not allowed to open url {}", *url));
  }
  GError* failure = nullptr;
  bool launched = g_app_info_launch_default_for_uri(normalised.c_str(), nullptr, &failure);
  GErrorPtr error(failure);
  if (!launched) return call.reject(opener_message(error, "the URL could not be opened"));
  call.resolve();
}

// Runs on the blocking thread and answers from there, after the command itself has returned.
void reveal(const std::shared_ptr<ipc::Responder>& responder, const std::string& item) {
  if (auto shown = show_item_in_file_manager(item); !shown) return responder->reject(Json(shown.error()));
  responder->resolve(nullptr);
}

void reveal_item_in_dir(const Call& call) {
  auto path = call.text("path");
  if (!path) return call.missing("path");
  struct stat status;
  // lstat looks at the entry itself, so a symbolic link whose target is gone can still be shown. A
  // path that does not exist is rejected at once, without starting the background work.
  if (::lstat(path->c_str(), &status) != 0) return call.reject(base::storage::io_error_text(errno));
  // The file manager may take its time to answer: off the main loop.
  runtime::spawn_blocking_raw([responder = call.request.responder, item = *path] { reveal(responder, item); });
}

}  // namespace

std::unique_ptr<Service> opener_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "opener",
                                        std::map<std::string, CommandFunction, std::less<>>{
                                            {"open_url", open_url},
                                            {"reveal_item_in_dir", reveal_item_in_dir},
                                        });
}

}  // namespace fennowick_lib::platform::gtk
