// "clipboard": the image on the system clipboard, for pages whose paste event does not carry it
// (WebKitGTK hands a page's paste no image the clipboard holds only as image data).

#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using shared::json::Json;

struct ImageRequest {
  std::shared_ptr<ipc::Responder> responder;
  std::string mime_type;
};

std::string atom_text(GdkAtom atom) {
  GCharPtr name(gdk_atom_name(atom));
  return name ? std::string(name.get()) : std::string();
}

bool is_image_type(std::string_view type) { return type.rfind("image/", 0) == 0 && type.size() > 6; }

// The clipboard's own bytes in the type it offers: PNG when it has it (what screenshot tools
// put there), else its first image type; never converted, so nothing is lost or re-encoded.
GdkAtom image_target(GdkAtom* atoms, gint count) {
  GdkAtom first_image = GDK_NONE;
  for (gint index = 0; index < count; ++index) {
    std::string type = atom_text(atoms[index]);
    if (type == "image/png") return atoms[index];
    if (first_image == GDK_NONE && is_image_type(type)) first_image = atoms[index];
  }
  return first_image;
}

void on_image_received(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  std::unique_ptr<ImageRequest> request(static_cast<ImageRequest*>(data));
  gint length = 0;
  const guchar* bytes = selection ? gtk_selection_data_get_data_with_length(selection, &length) : nullptr;
  if (bytes == nullptr || length <= 0) return request->responder->resolve(nullptr);
  GCharPtr encoded(g_base64_encode(bytes, static_cast<gsize>(length)));
  request->responder->resolve(Json{{"mime_type", request->mime_type}, {"data", encoded.get()}});
}

void on_targets_received(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
  std::unique_ptr<ImageRequest> request(static_cast<ImageRequest*>(data));
  GdkAtom target = atoms == nullptr ? GDK_NONE : image_target(atoms, count);
  if (target == GDK_NONE) return request->responder->resolve(nullptr);
  request->mime_type = atom_text(target);
  gtk_clipboard_request_contents(clipboard, target, on_image_received, request.release());
}

// Answers {mime_type, data (Base64)} or null when the clipboard holds no image.
void read_image(const Call& call, WindowEntry& window) {
  GtkClipboard* clipboard = gtk_widget_get_clipboard(window.window, GDK_SELECTION_CLIPBOARD);
  auto* request = new ImageRequest{call.request.responder, {}};
  gtk_clipboard_request_targets(clipboard, on_targets_received, request);
}

}  // namespace

std::unique_ptr<Service> clipboard_service(GtkShell& shell) {
  return std::make_unique<TableService>(
      shell, "clipboard",
      std::map<std::string, CommandFunction, std::less<>>{{"read_image", on_calling_window<read_image>}});
}

}  // namespace fennowick_lib::platform::gtk
