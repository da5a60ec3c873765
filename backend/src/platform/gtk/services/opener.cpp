// "opener": URLs in the system's handler for them, and files shown in the file manager.

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/services/service_table.hpp"
#include "platform/permissions.hpp"
#include "platform/runtime.hpp"
#include "shared/storage/io_error.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using shared::json::Json;

std::string message_of(const GErrorPtr& error, std::string_view otherwise) {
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
  if (scope == scopes.end() || !permissions::url_in_scope(scope->second, normalised)) {
    return call.reject(fmt::format("Not allowed to open url {}", *url));
  }
  GError* failure = nullptr;
  bool launched = g_app_info_launch_default_for_uri(normalised.c_str(), nullptr, &failure);
  GErrorPtr error(failure);
  if (!launched) return call.reject(message_of(error, "the URL could not be opened"));
  call.resolve();
}

// Asks the file manager over the session bus to show the item.
bool show_in_file_manager(const char* uri) {
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  GPtr<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  return reply != nullptr;
}

void reveal(const std::shared_ptr<ipc::Responder>& responder, const std::string& item) {
  GError* failure = nullptr;
  GCharPtr uri(g_filename_to_uri(item.c_str(), nullptr, &failure));
  GErrorPtr error(failure);
  if (!uri) return responder->reject(Json(message_of(error, "not a local path")));
  if (show_in_file_manager(uri.get())) return responder->resolve(nullptr);
  // Without a file manager service, open the folder that holds the item.
  std::string folder = std::filesystem::path(item).parent_path().string();
  GCharPtr folder_uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  failure = nullptr;
  bool opened = folder_uri && g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &failure);
  error.reset(failure);
  if (opened) return responder->resolve(nullptr);
  responder->reject(Json(message_of(error, "no file manager could show the item")));
}

void reveal_item_in_dir(const Call& call) {
  auto path = call.text("path");
  if (!path) return call.missing("path");
  struct stat status;
  if (::lstat(path->c_str(), &status) != 0) return call.reject(shared::storage::io_error_text(errno));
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
