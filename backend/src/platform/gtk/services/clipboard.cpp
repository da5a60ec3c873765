// "clipboard": the image on the system clipboard, for pages whose paste event does not carry it
// (WebKitGTK hands a page's paste no image the clipboard holds only as image data).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/services/service_table.hpp"
#include "platform/image_ends.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using base::json::Json;

// A transfer that breaks off (an owner such as xclip serves one large transfer at a time, and
// WebKit reads the clipboard for the paste event at the same moment) ends early without an error:
// the formats that say where they end are read again until they arrive whole. An owner that stops
// answering would hold each read for GTK's half a minute; the page hears within the deadline.
constexpr int kReadAttempts = 8;
constexpr guint kRetryDelayMs = 250;
constexpr guint kDeadlineSeconds = 15;

struct ImageRequest {
  std::shared_ptr<ipc::Responder> responder;
  GtkClipboard* clipboard = nullptr;  // the display's, alive as long as the display
  GdkAtom target = GDK_NONE;
  std::string mime_type;
  int attempts = 0;
  bool received_any = false;
  bool answered = false;

  void resolve(Json value) {
    if (answered) return;
    answered = true;
    responder->resolve(std::move(value));
  }
  void reject(std::string_view message) {
    if (answered) return;
    answered = true;
    responder->reject(Json(std::string(message)));
  }
};

// What each pending GTK callback and timer holds: the request lives until the last lets go.
using RequestHandle = std::shared_ptr<ImageRequest>;

gpointer hold(const RequestHandle& request) { return new RequestHandle(request); }
RequestHandle take(gpointer data) {
  std::unique_ptr<RequestHandle> held(static_cast<RequestHandle*>(data));
  return *held;
}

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

void request_image(const RequestHandle& request);

gboolean on_retry(gpointer data) {
  request_image(take(data));
  return G_SOURCE_REMOVE;
}

gboolean on_deadline(gpointer data) {
  take(data)->reject("the clipboard did not hand over its image in time");
  return G_SOURCE_REMOVE;
}

void on_image_received(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  RequestHandle request = take(data);
  if (request->answered) return;
  gint length = 0;
  const guchar* bytes = selection ? gtk_selection_data_get_data_with_length(selection, &length) : nullptr;
  std::span<const std::uint8_t> received(bytes, bytes == nullptr || length < 0 ? 0 : static_cast<std::size_t>(length));
  if (!received.empty() && image_arrived_whole(request->mime_type, received)) {
    GCharPtr encoded(g_base64_encode(received.data(), received.size()));
    return request->resolve(Json{{"mime_type", request->mime_type}, {"data", encoded.get()}});
  }
  request->received_any = request->received_any || !received.empty();
  if (request->attempts < kReadAttempts) {
    g_timeout_add(kRetryDelayMs, on_retry, hold(request));
    return;
  }
  request->reject(request->received_any ? "the clipboard image arrived cut short; copy it again"
                                        : "the clipboard image could not be read");
}

void request_image(const RequestHandle& request) {
  if (request->answered) return;
  request->attempts += 1;
  gtk_clipboard_request_contents(request->clipboard, request->target, on_image_received, hold(request));
}

void on_targets_received(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  RequestHandle request = take(data);
  if (request->answered) return;
  GdkAtom target = atoms == nullptr ? GDK_NONE : image_target(atoms, count);
  if (target == GDK_NONE) return request->resolve(nullptr);
  request->target = target;
  request->mime_type = atom_text(target);
  request_image(request);
}

// Answers {mime_type, data (Base64)} or null when the clipboard holds no image.
void read_image(const Call& call, WindowEntry& window) {
  auto request = std::make_shared<ImageRequest>();
  request->responder = call.request.responder;
  request->clipboard = gtk_widget_get_clipboard(window.window, GDK_SELECTION_CLIPBOARD);
  g_timeout_add_seconds(kDeadlineSeconds, on_deadline, hold(request));
  gtk_clipboard_request_targets(request->clipboard, on_targets_received, hold(request));
}

}  // namespace

std::unique_ptr<Service> clipboard_service(GtkShell& shell) {
  return std::make_unique<TableService>(
      shell, "clipboard",
      std::map<std::string, CommandFunction, std::less<>>{{"read_image", on_calling_window<read_image>}});
}

}  // namespace fennowick_lib::platform::gtk
