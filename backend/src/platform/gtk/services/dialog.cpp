// "dialog": the system's file chooser, to open files or a folder or choose where to save.

#include <filesystem>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using base::json::Json;

// Shows the native file chooser for the "open" and "save" commands and answers the page with what
// the user picked. Both commands run through show_chooser, which sets the dialog up from the
// page's options, shows it and returns without waiting. A heap-allocated request carries the
// responder and the multiple flag across to on_dialog_response, which answers and releases both
// the request and the dialog. Cancelling resolves with null rather than rejecting.
struct DialogRequest {
  // A share of its own, since the answer comes after the command's call has returned.
  std::shared_ptr<ipc::Responder> responder;
  bool multiple = false;
};

void add_filters(GtkFileChooser* chooser, const Json* options) {
  // The const Json may be indexed only with keys that exist, hence the contains test before each
  // lookup.
  if (options == nullptr || !options->contains("filters") || !(*options)["filters"].is_array()) return;
  for (const auto& filter : (*options)["filters"]) {
    if (!filter.is_object()) continue;
    GtkFileFilter* file_filter = gtk_file_filter_new();  // the chooser takes it over
    gtk_file_filter_set_name(file_filter, filter.value("name", std::string()).c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const auto& extension : filter["extensions"]) {
        if (!extension.is_string()) continue;
        // The page names bare extensions: "txt" turns into "*.txt", and a lone "*" is kept to
        // match every file.
        std::string pattern = extension.get<std::string>() == "*" ? "*" : "*." + extension.get<std::string>();
        gtk_file_filter_add_pattern(file_filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
}

// The answer's shape follows the flag and not the number of files: with multiple set, one file
// still comes back as a list of one. Without it the answer is a path, or null when the chooser has
// no local file name to give.
Json chosen_files(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    GCharPtr file(gtk_file_chooser_get_filename(chooser));
    return file ? Json(file.get()) : Json(nullptr);
  }
  Json answer = Json::array();
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) answer.push_back(static_cast<char*>(item->data));
  // Frees the names together with the list; the loop above has copied each into the answer.
  g_slist_free_full(files, g_free);
  return answer;
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the request that show_chooser released to the signal, so it is freed on return,
  // after the responder has been used.
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  // The reference taken when the dialog was made ends with its answer.
  GPtr<GtkNativeDialog> owned(dialog);
  Json answer = nullptr;
  // Any other response, such as cancelling or closing the dialog, leaves the answer null.
  if (response == GTK_RESPONSE_ACCEPT) answer = chosen_files(GTK_FILE_CHOOSER(dialog), request->multiple);
  request->responder->resolve(std::move(answer));
}

// Picks the starting place in three steps: home without a path, the folder itself if the path is
// one, otherwise its parent folder with the last part as the file. "/data/notes.txt" starts in
// "/data" and, when saving, proposes "notes.txt".
void start_in(GtkFileChooser* chooser, const std::optional<std::string>& default_path, bool saving) {
  if (!default_path) {
    // Without a starting folder GTK opens on its recent-files list; start at home instead.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    return;
  }
  std::filesystem::path path(*default_path);
  std::error_code error;
  // The error code keeps a missing or unreadable path from throwing; it simply counts as not a
  // folder.
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // A name without a folder part leaves the chooser's folder unset.
  if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (saving) {
    // A file to be saved need not exist yet, so only its name is filled in; opening selects the
    // file by its full path instead.
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

void show_chooser(const Call& call, bool saving) {
  // Can be null, in which case the dialog has no parent window.
  WindowEntry* window = call.calling_window();
  const Json* options = call.member("options");
  // From here on options is either an object or null, which both lambdas below rely on.
  if (options != nullptr && !options->is_object()) options = nullptr;
  auto flag = [&](const char* key) { return options && options->value(key, false); };
  auto option_text = [&](const char* key) -> std::optional<std::string> {
    if (!options || !options->contains(key) || !(*options)[key].is_string()) return std::nullopt;
    return (*options)[key].get<std::string>();
  };
  // Saving overrides both "directory" and "multiple", so a save dialog always asks for a single
  // file name.
  bool directory = !saving && flag("directory");
  GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = option_text("title").value_or(saving ? "Save" : directory ? "Choose a folder" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), window ? GTK_WINDOW(window->window) : nullptr, action, saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  bool multiple = !saving && flag("multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  start_in(chooser, option_text("default_path"), saving);
  add_filters(chooser, options);
  // Passed as a raw pointer because the signal's user data cannot hold a smart pointer; the
  // response handler takes ownership of it and of the dialog.
  auto* request = new DialogRequest{call.request.responder, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void open_chooser(const Call& call) { show_chooser(call, false); }
void save_chooser(const Call& call) { show_chooser(call, true); }

}  // namespace

// Binds the two command names to their functions; the table's transparent comparison allows
// lookups by string view without building a string.
std::unique_ptr<Service> dialog_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "dialog",
                                        std::map<std::string, CommandFunction, std::less<>>{
                                            {"open", open_chooser},
                                            {"save", save_chooser},
                                        });
}

}  // namespace fennowick_lib::platform::gtk
