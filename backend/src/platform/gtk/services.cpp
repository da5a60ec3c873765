// The shell's own service commands, "plugin:<service>|<command>": events, window control,
// printing, logging from pages, file dialogs, the opener and process restart. Each is checked
// against the permission table before it runs.

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/gtk/shell.hpp"
#include "platform/log.hpp"
#include "platform/log_service.hpp"
#include "platform/permissions.hpp"
#include "platform/runtime.hpp"
#include "shared/json/read.hpp"
#include "shared/storage/io_error.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using shared::json::Json;

// Runs a page's service command from its name to its answer. dispatch_service_command wraps the
// request in a Call, splits the name into service and command, asks the permission table, and only
// then picks a handler; services without a built-in handler go to the registered providers.
// Handlers read their arguments through Call's helpers and answer through the request's responder.
// Most answer before they return, but the file dialog and the reveal command answer later, so they
// keep their own share of the responder. Commands that take the page away answer first and act
// afterwards.
constexpr std::string_view kLogTarget = "fennowick_lib::platform::gtk";

// Bundles what a handler needs for one command. The shell and request are held by reference, so a
// Call is good only while the dispatch runs; work that finishes later must copy out what it uses,
// as the dialog and reveal commands do with the responder.
struct Call {
  GtkShell& shell;
  ipc::InvokeRequest& request;
  WebKitWebView* view;
  std::string name;  // the whole command name

  // Gives a pointer into the request's own payload, so nothing is copied and the pointer must not
  // outlive the request. Null means the payload is not JSON, is not an object or lacks the key; a
  // key whose value is JSON null still gives a non-null pointer.
  const Json* member(std::string_view key) const {
    const auto* payload = std::get_if<Json>(&request.payload);
    if (payload == nullptr || !payload->is_object()) return nullptr;
    auto found = payload->find(key);
    return found == payload->end() ? nullptr : &*found;
  }

  // A value of another type counts as absent, so handlers report a number where text belongs as a
  // missing key.
  std::optional<std::string> text(std::string_view key) const {
    const Json* value = member(key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  }

  // The window a command acts on: the one it names, else the caller's own.
  WindowEntry* target_window() const {
    // A label that matches no window does not fall back to the caller: the lookup's null goes back
    // to handle_window, which rejects the command.
    auto label = text("label");
    return shell.find_window(label ? *label : request.window_label);
  }

  // Called without an argument it answers JSON null, the reply of commands that have nothing to
  // return.
  void resolve(Json value = nullptr) const { request.responder->resolve(std::move(value)); }
  void reject(const std::string& message) const { request.responder->reject(Json(message)); }
  // Also used when the key is there but holds the wrong type.
  void missing(std::string_view key) const { reject(fmt::format("{}: missing required key {}", name, key)); }
};

void not_supported(const Call& call) { call.reject(fmt::format("{} is not supported by this shell", call.name)); }

// event
void handle_event(const Call& call, std::string_view command) {
  // Listeners belong to the calling window, so this ignores any "label" in the payload, unlike the
  // window commands.
  WindowEntry* window = call.shell.find_window(call.request.window_label);
  if (window == nullptr) return call.reject("the calling window is gone");
  auto event = call.text("event");
  if (!event) return call.missing("event");
  if (command == "listen") {
    const Json* handler = call.member("handler");
    if (handler == nullptr || !handler->is_number_integer()) return call.missing("handler");
    // Handler ids are kept per event name. The id goes back to the page as its event id, and
    // unlisten expects the same number: listening with handler 7 answers 7, and "eventId" 7
    // removes it.
    window->listeners[*event].insert(handler->get<long long>());
    return call.resolve(*handler);
  }
  if (command == "unlisten") {
    const Json* id = call.member("eventId");
    if (id == nullptr || !id->is_number_integer()) return call.missing("eventId");
    auto found = window->listeners.find(*event);
    // An unknown event or id is not an error and still resolves. The event's entry goes with its
    // last listener, so the map does not collect empty sets.
    if (found != window->listeners.end()) {
      found->second.erase(id->get<long long>());
      if (found->second.empty()) window->listeners.erase(found);
    }
    return call.resolve();
  }
  not_supported(call);
}

// window
void handle_window(const Call& call, std::string_view command) {
  WindowEntry* window = call.target_window();
  if (window == nullptr) return call.reject("window not found");
  GtkWindow* native = GTK_WINDOW(window->window);
  if (command == "set_title") {
    auto title = call.text("value");
    if (!title) return call.missing("value");
    gtk_window_set_title(native, title->c_str());
    return call.resolve();
  }
  if (command == "is_fullscreen") return call.resolve(window->fullscreen);
  if (command == "destroy") {
    // Answer first: the page goes away with its window.
    call.resolve();
    // The closure takes the label and the shell's address, not the Call or the window entry,
    // because either may be gone when it runs. It looks the window up again and does nothing if it
    // has closed meanwhile.
    std::string label = window->label;
    GtkShell* shell = &call.shell;
    call.shell.run_on_main([shell, label] {
      if (WindowEntry* closing = shell->find_window(label)) gtk_widget_destroy(closing->window);
    });
    return;
  }
  if (command == "start_dragging") {
    // GTK wants a button and a pointer position in root coordinates to start a move, and the
    // command carries no input event to take them from. So the position is asked of the seat's
    // pointer, button 1 stands for the primary button, and the current time replaces the event's.
    GdkDisplay* display = gtk_widget_get_display(window->window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    int x = 0, y = 0;
    if (seat != nullptr) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(native, 1, x, y, GDK_CURRENT_TIME);
    return call.resolve();
  }
  if (command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(native)) {
      gtk_window_unmaximize(native);
    } else {
      gtk_window_maximize(native);
    }
    return call.resolve();
  }
  not_supported(call);
}

// webview
void handle_webview(const Call& call, std::string_view command) {
  if (command != "print") return not_supported(call);
  WindowEntry* window = call.shell.find_window(call.request.window_label);
  if (window == nullptr) return call.reject("the calling window is gone");
  WebKitPrintOperation* operation = webkit_print_operation_new(window->view);
  // Returns when the print dialog closes, so the page is answered after that, whether or not the
  // user chose to print; the dialog's result is not passed on.
  webkit_print_operation_run_dialog(operation, GTK_WINDOW(window->window));
  g_object_unref(operation);
  call.resolve();
}

// log
void handle_log(const Call& call, std::string_view command) {
  if (command != "log") return not_supported(call);
  const Json* level = call.member("level");
  auto message = call.text("message");
  // Both keys are checked before the level is interpreted, so a bad number is reported only when
  // the message is present too.
  if (level == nullptr || !level->is_number_integer()) return call.missing("level");
  if (!message) return call.missing("message");
  log::Level record_level = log::Level::Info;
  // Pages send the level as a number from 1 (trace) to 5 (error): 4 writes a warning, while 0 or 6
  // is rejected with the number in the message.
  switch (level->get<int>()) {
    case 1:
      record_level = log::Level::Trace;
      break;
    case 2:
      record_level = log::Level::Debug;
      break;
    case 3:
      record_level = log::Level::Info;
      break;
    case 4:
      record_level = log::Level::Warn;
      break;
    case 5:
      record_level = log::Level::Error;
      break;
    default:
      return call.reject(fmt::format("unknown log level {}", level->dump()));
  }
  // The location is optional; a record without one is written with an empty location.
  log::write_from_page(record_level, call.text("location").value_or(""), *message);
  call.resolve();
}

// dialog
struct DialogRequest {
  // Shared because the user answers long after the dispatch has returned and its request may be
  // gone.
  std::shared_ptr<ipc::Responder> responder;
  // Settles the shape of the answer: a list of paths when set, otherwise a single path.
  bool multiple = false;
};

// Entries of the wrong type are skipped rather than failing the dialog. Each key is tested with
// contains before it is indexed, since indexing a const Json with a missing key is undefined.
void add_filters(GtkFileChooser* chooser, const Json* options) {
  if (options == nullptr || !options->contains("filters") || !(*options)["filters"].is_array()) return;
  for (const auto& filter : (*options)["filters"]) {
    if (!filter.is_object()) continue;
    // Starts with a floating reference that the chooser takes over when the filter is added, so it
    // is not released here.
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.value("name", std::string()).c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const auto& extension : filter["extensions"]) {
        if (!extension.is_string()) continue;
        // Extensions come without a dot: "png" becomes the pattern "*.png", while "*" stays as it
        // is and matches every file.
        std::string pattern = extension.get<std::string>() == "*" ? "*" : "*." + extension.get<std::string>();
        gtk_file_filter_add_pattern(file_filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
}

// Runs once the user has answered and ends what handle_dialog began: it answers the page, frees
// the request and drops the dialog's reference.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<DialogRequest*>(data);
  // Stays null when the user cancels or closes the dialog; the page sees that as a resolved null,
  // not an error.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (request->multiple) {
      // An accepted multiple choice is a list even when it holds a single file.
      answer = Json::array();
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* item = files; item != nullptr; item = item->next) {
        answer.push_back(static_cast<char*>(item->data));
        g_free(item->data);
      }
      // Frees only the list cells; the loop has already freed each name after copying it into the
      // answer.
      g_slist_free(files);
    } else if (char* file = gtk_file_chooser_get_filename(chooser)) {
      answer = file;
      g_free(file);
    }
  }
  // Must come before the delete, as the responder is reached through the request.
  request->responder->resolve(std::move(answer));
  delete request;
  g_object_unref(dialog);
}

void handle_dialog(const Call& call, std::string_view command) {
  if (command != "open" && command != "save") return not_supported(call);
  // May be null; the dialog is then shown without a parent window.
  WindowEntry* window = call.shell.find_window(call.request.window_label);
  const Json* options = call.member("options");
  // Options that are not an object are treated as not given, so the lookups below can rely on an
  // object or null.
  if (options != nullptr && !options->is_object()) options = nullptr;
  auto flag = [&](const char* key) { return options && options->value(key, false); };
  auto option_text = [&](const char* key) -> std::optional<std::string> {
    if (!options || !options->contains(key) || !(*options)[key].is_string()) return std::nullopt;
    return (*options)[key].get<std::string>();
  };
  bool save = command == "save";
  // Choosing a folder applies to opening only; a save request ignores the flag.
  bool directory = !save && flag("directory");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = option_text("title").value_or(save ? "Save" : directory ? "Choose a folder" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), window ? GTK_WINDOW(window->window) : nullptr, action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Also ignored when saving, where the chooser yields one name.
  bool multiple = !save && flag("multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // Makes the chooser ask before the user picks the name of an existing file.
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  auto default_path = option_text("default_path");
  if (!default_path) {
    // Without a starting folder GTK opens on its recent-files list; start at home instead.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  if (default_path) {
    std::filesystem::path path(*default_path);
    std::error_code error;
    // With the error code overload a path that does not exist gives false instead of throwing, and
    // is then taken as a file name in a folder. For "/data/report.pdf" the chooser starts in
    // "/data"; saving fills in "report.pdf" as the name, opening selects the file itself.
    if (std::filesystem::is_directory(path, error)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      // A bare name such as "report.pdf" has no parent, and the starting folder is then left
      // alone.
      if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      if (save) {
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, path.c_str());
      }
    }
  }
  add_filters(chooser, options);
  // Owned by the response handler from here on, and so is the reference to the dialog. Showing it
  // does not wait: this function returns with the page still unanswered.
  auto* request = new DialogRequest{call.request.responder, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// opener
void handle_opener(const Call& call, std::string_view command) {
  if (command == "open_url") {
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
    // Without an "opener" scope no URL may be opened. The scope is checked against the same
    // normalised text that is launched below, so the two cannot differ; the message quotes the
    // page's own spelling.
    if (scope == scopes.end() || !permissions::url_in_scope(scope->second, normalised)) {
      return call.reject(fmt::format("Not allowed to open url {}", *url));
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(normalised.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "the URL could not be opened";
      if (error) g_error_free(error);
      return call.reject(message);
    }
    return call.resolve();
  }
  if (command == "reveal_item_in_dir") {
    auto path = call.text("path");
    if (!path) return call.missing("path");
    struct stat status;
    // lstat looks at the item itself, so a symbolic link can be shown even when its target is
    // gone. A path that does not exist is rejected here, before a worker is started.
    if (::lstat(path->c_str(), &status) != 0) return call.reject(shared::storage::io_error_text(errno));
    // Copied for the worker, which may still run after the Call and its request are gone.
    auto responder = call.request.responder;
    std::string item = *path;
    // The file manager is asked over the session bus, which may take its time: off the main loop.
    runtime::spawn_blocking_raw([responder, item] {
      GError* error = nullptr;
      // Needs an absolute path; a relative one fails here and is rejected with GLib's message.
      char* uri = g_filename_to_uri(item.c_str(), nullptr, &error);
      if (uri == nullptr) {
        responder->reject(Json(error ? error->message : "not a local path"));
        if (error) g_error_free(error);
        return;
      }
      bool shown = false;
      // Failing to reach the bus is not reported: shown stays false and the folder is opened
      // instead.
      if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", uri);
        // Waits at most 5000 milliseconds. The call consumes the floating argument tuple, which in
        // turn has used up the builder, so neither is freed here. A missing service, an error
        // reply and a timeout all give null and lead to the fallback.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply != nullptr) {
          shown = true;
          g_variant_unref(reply);
        }
        g_object_unref(bus);
      }
      if (!shown) {
        // Without a file manager service, open the folder that holds the item.
        std::string folder = std::filesystem::path(item).parent_path().string();
        char* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
        // The only step that can set the error by now, so a rejection below carries the launch
        // failure, or the general text if the folder gave no URI.
        if (folder_uri != nullptr && g_app_info_launch_default_for_uri(folder_uri, nullptr, &error)) shown = true;
        g_free(folder_uri);
      }
      g_free(uri);
      if (shown) {
        responder->resolve(nullptr);
      } else {
        responder->reject(
            Json(error ? std::string(error->message) : std::string("no file manager could show the item")));
      }
      if (error) g_error_free(error);
    });
    return;
  }
  not_supported(call);
}

// process
void handle_process(const Call& call, std::string_view command) {
  if (command == "restart") {
    // The page is answered before the restart is asked for, as it may not be there to hear it
    // afterwards.
    call.resolve();
    call.shell.request_restart();
    return;
  }
  if (command == "exit") {
    const Json* code = call.member("code");
    call.resolve();
    // A missing code, or one that is not an integer, exits with 0.
    call.shell.exit(code && code->is_number_integer() ? code->get<int>() : 0);
    return;
  }
  not_supported(call);
}

}  // namespace

// Expects a command that begins with "plugin:"; the prefix is cut off by length without being
// compared, and a name shorter than it would make substr throw.
void dispatch_service_command(GtkShell& shell, ipc::InvokeRequest& request, WebKitWebView* view) {
  Call call{shell, request, view, request.command};
  std::string_view rest = std::string_view(request.command).substr(std::string_view("plugin:").size());
  // "plugin:window|set_title" gives the service "window" and the command "set_title". Without a
  // bar the whole rest is the service and the command is empty.
  auto bar = rest.find('|');
  std::string service(rest.substr(0, bar));
  std::string command(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));

  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  // The slash after the host is part of the prefix, so a longer host name that merely starts the
  // same way does not count as local. No view or no URI counts as not local.
  bool local_page = uri != nullptr && std::string_view(uri).rfind("fennowick://localhost/", 0) == 0;
  // Comes before any handler or provider, and is given the full command name, the calling window's
  // label and whether the page is local.
  if (auto allowed = permissions::check_service_command(shell.context().permissions, request.command,
                                                        request.window_label, local_page);
      !allowed) {
    return call.reject(allowed.error());
  }
  // A body that could not be read is reported only after the permission check, so a forbidden
  // command gets the permission error first.
  if (request.body_error) return call.reject(*request.body_error);

  const auto& registered = shell.registrations();
  // Event, window and webview are available at all times; the four after them only when
  // registered. A built-in handler rejects commands it does not know, so those do not reach the
  // providers, whereas a built-in service that is not registered does.
  if (service == "event") return handle_event(call, command);
  if (service == "window") return handle_window(call, command);
  if (service == "webview") return handle_webview(call, command);
  if (service == "log" && registered.logging) return handle_log(call, command);
  if (service == "dialog" && registered.dialog) return handle_dialog(call, command);
  if (service == "opener" && registered.opener) return handle_opener(call, command);
  if (service == "process" && registered.process) return handle_process(call, command);
  for (const auto& provider : registered.services) {
    // A provider that returns false has not taken the command, and the search goes on. One that
    // returns true is responsible for the answer.
    if (provider->name() == service && provider->handle(shell, command, request)) return;
  }
  log::debug(kLogTarget, "Unsupported service command {}", request.command);
  not_supported(call);
}

}  // namespace fennowick_lib::platform::gtk
