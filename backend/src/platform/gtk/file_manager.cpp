// Showing an item in the file manager: over the session bus when a file manager offers
// org.freedesktop.FileManager1, else the folder that holds it in the desktop's default handler.

#include <filesystem>

#include "platform/gtk/shell.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

std::string file_manager_message(GError* error, std::string_view otherwise) {
  return error != nullptr ? std::string(error->message) : std::string(otherwise);
}

// The file manager reports no missing item, so callers check the path first.
bool ask_file_manager(const char* uri) {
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

}  // namespace

base::Status show_item_in_file_manager(const std::filesystem::path& item) {
  GError* failure = nullptr;
  GCharPtr uri(g_filename_to_uri(item.c_str(), nullptr, &failure));
  GErrorPtr error(failure);
  if (!uri) return base::fail(file_manager_message(error.get(), "not a local path"));
  if (ask_file_manager(uri.get())) return {};
  std::filesystem::path folder = item.has_parent_path() ? item.parent_path() : item;
  failure = nullptr;
  GCharPtr folder_uri(g_filename_to_uri(folder.c_str(), nullptr, &failure));
  error.reset(failure);
  if (!folder_uri) return base::fail(file_manager_message(error.get(), "not a local path"));
  failure = nullptr;
  bool opened = g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &failure);
  error.reset(failure);
  if (!opened) return base::fail(file_manager_message(error.get(), "no file manager could show the item"));
  return {};
}

}  // namespace fennowick_lib::platform::gtk
