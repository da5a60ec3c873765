// The menu bar of every window. Items show their key texts through their accel labels only: no
// accelerator is registered, so each key reaches the page first; WebKit hands a key the page
// leaves unhandled back to the view, where it runs Quit or Full Screen (`run_menu_key`).

#include <fmt/format.h>

#include <map>

#include "platform/gtk/shell.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

constexpr std::string_view kGtkMenuBarLog = "fennowick_lib::platform::gtk";
constexpr std::string_view kEditCommand = "shell://edit-command";
// The modifiers that take part in matching. Caps Lock, Num Lock and the like are masked out of an
// event, so they do not stop a key from matching.
constexpr GdkModifierType kKeyModifiers = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);

// A key in the form that events are compared with: letters as lower-case keyvals, with Shift in
// the modifiers only.
struct Key {
  guint keyval = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// The page's names of keys that GDK names otherwise.
std::string gdk_key_name(const std::string& name) {
  static const std::map<std::string, std::string, std::less<>> names = {
      {"ArrowUp", "Up"},       {"ArrowDown", "Down"}, {"ArrowLeft", "Left"},
      {"ArrowRight", "Right"}, {"Enter", "Return"},   {"Backspace", "BackSpace"},
      {"Space", "space"},      {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},
  };
  auto found = names.find(name);
  return found == names.end() ? name : found->second;
}

// Turns a key text into a GDK key, or nothing when the text does not parse or GDK knows no such
// key. Labels, validation and key matching share it, so a text accepted by set_menu can also be
// shown and matched. A key part "Z" with primary and shift gives the keyval of "z" with Control
// and Shift.
std::optional<Key> key_of(std::string_view text) {
  auto parsed = menu::parse_key_text(text);
  if (!parsed) return std::nullopt;
  Key key;
  const std::string name = gdk_key_name(parsed->key);
  // GLib answers -1 for invalid and -2 for incomplete UTF-8, an empty name included; both are
  // ruled out below.
  gunichar character = g_utf8_get_char_validated(name.c_str(), static_cast<gssize>(name.size()));
  // The length test is needed because the call above looks at the first character alone: "F11"
  // starts with a valid "F" but must be looked up by name.
  bool one_character = character != static_cast<gunichar>(-1) && character != static_cast<gunichar>(-2) &&
                       g_utf8_strlen(name.c_str(), -1) == 1;
  // A single character goes through Unicode, since GDK names punctuation in words: "," is "comma"
  // there and would not be found by name.
  key.keyval = one_character ? gdk_keyval_to_lower(gdk_unicode_to_keyval(g_unichar_tolower(character)))
                             : gdk_keyval_from_name(name.c_str());
  // gdk_keyval_from_name returns VoidSymbol for a name it does not know.
  if (key.keyval == 0 || key.keyval == GDK_KEY_VoidSymbol) return std::nullopt;
  int modifiers = 0;
  if (parsed->primary) modifiers |= GDK_CONTROL_MASK;
  if (parsed->shift) modifiers |= GDK_SHIFT_MASK;
  if (parsed->alt) modifiers |= GDK_MOD1_MASK;
  key.modifiers = GdkModifierType(modifiers);
  return key;
}

struct StandardItem {
  const char* label;
  const char* key;  // empty: none shown
  // Whether a key the page left unhandled runs it; the editing keys belong to the page.
  bool runs_on_key;
};

// Fixed label and key for each standard item. The texts go through key_of like a program item's
// accelerator. The last return is reached only by a value outside the enum.
StandardItem standard_item(menu::Standard item) {
  switch (item) {
    case menu::Standard::About:
      return {"About", "", false};
    case menu::Standard::Quit:
      return {"Quit", "CmdOrCtrl+Q", true};
    case menu::Standard::Undo:
      return {"Undo", "CmdOrCtrl+Z", false};
    case menu::Standard::Redo:
      return {"Redo", "CmdOrCtrl+Shift+Z", false};
    case menu::Standard::Cut:
      return {"Cut", "CmdOrCtrl+X", false};
    case menu::Standard::Copy:
      return {"Copy", "CmdOrCtrl+C", false};
    case menu::Standard::Paste:
      return {"Paste", "CmdOrCtrl+V", false};
    case menu::Standard::SelectAll:
      return {"Select All", "CmdOrCtrl+A", false};
    case menu::Standard::Minimize:
      return {"Minimize", "", false};
    case menu::Standard::Maximize:
      return {"Maximize", "", false};
    case menu::Standard::Fullscreen:
      return {"Full Screen", "F11", true};
  }
  return {"", "", false};
}

// Where a program item's widget keeps its id, so that its key text can change in place.
constexpr const char* kItemIdKey = "fennowick-menu-item-id";

// Expects an item made with gtk_menu_item_new_with_label, whose child is an accel label; a
// separator has none. An empty or unreadable text sets keyval 0, which clears the key shown.
void show_key_text(GtkWidget* item, std::string_view key_text) {
  auto key = key_text.empty() ? std::nullopt : key_of(key_text);
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key ? key->keyval : 0,
                            key ? key->modifiers : GdkModifierType(0));
}

// Relabels the program items of one menu bar, leaving open menus open.
void show_key_texts(GtkWidget* menu_bar, const std::vector<menu::KeyTextChange>& changes) {
  // The list belongs to the caller and is freed below; the widgets in it are borrowed.
  GList* titles = gtk_container_get_children(GTK_CONTAINER(menu_bar));
  for (GList* title = titles; title != nullptr; title = title->next) {
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title->data));
    if (submenu == nullptr) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList* item = items; item != nullptr; item = item->next) {
      const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), kItemIdKey));
      // build_item stores an id on program items alone, so separators and standard items are
      // passed over here.
      if (id == nullptr) continue;
      for (const auto& change : changes) {
        if (change.id == id) show_key_text(GTK_WIDGET(item->data), change.key_text);
      }
    }
    g_list_free(items);
  }
  g_list_free(titles);
}

// What an item's signal handler needs, held as copies because the widget outlives the arguments it
// was built from. The shell is a bare pointer and has to outlive the menu widgets.
struct ItemContext {
  GtkShell* shell;
  std::string label;  // the window's
  menu::Item item;
};

// GLib calls this when the signal's closure is destroyed, which ties the context's life to its
// widget.
void free_item_context(gpointer data, GClosure*) { delete static_cast<ItemContext*>(data); }

// The common end of a click and a key press: standard items run in the shell, program items go to
// the registered hook by id. Separators do nothing.
void activate(GtkShell& shell, const std::string& label, const menu::Item& item) {
  if (item.kind == menu::Item::Kind::Standard) return shell.run_standard_item(label, item.standard);
  // A click cannot reach a disabled item, but run_menu_key comes here without a widget, so enabled
  // is tested again.
  if (item.kind != menu::Item::Kind::Custom || !item.enabled) return;
  if (const auto& hook = shell.registrations().on_menu_event) hook(shell, item.id);
}

void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* context = static_cast<ItemContext*>(data);
  activate(*context->shell, context->label, context->item);
}

// Creates the widget for one item. A standard item takes its label and key from standard_item, a
// program item from its own fields; both are connected to on_item_activated.
GtkWidget* build_item(GtkShell& shell, const std::string& label, const menu::Item& item) {
  if (item.kind == menu::Item::Kind::Separator) return gtk_separator_menu_item_new();
  bool standard = item.kind == menu::Item::Kind::Standard;
  StandardItem shown = standard ? standard_item(item.standard) : StandardItem{};
  std::string text = standard ? shown.label : item.label;
  std::string key_text = standard ? shown.key : item.accelerator;
  GtkWidget* widget = gtk_menu_item_new_with_label(text.c_str());
  show_key_text(widget, key_text);
  // The widget gets its own copy of the id and frees it with g_free; show_key_texts finds the item
  // by it.
  if (!standard) g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
  gtk_widget_set_sensitive(widget, item.enabled);
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activated), new ItemContext{&shell, label, item},
                        free_item_context, GConnectFlags(0));
  return widget;
}

// With Shift held GDK reports "Z", so the keyval is lowered before comparing. Modifiers must be
// equal, not merely included: Ctrl+Shift+Z matches Redo and not Undo, although both use "z". An
// unreadable text matches nothing.
bool key_matches(const GdkEventKey& event, std::string_view text) {
  auto key = key_of(text);
  if (!key) return false;
  auto modifiers = GdkModifierType(event.state & kKeyModifiers);
  return gdk_keyval_to_lower(event.keyval) == key->keyval && modifiers == key->modifiers;
}

// GTK's menu bar draws no background of its own: over a window painted in the page's colour its
// labels in the theme's colour may vanish. It takes the theme's, whose light or dark variant
// follows the page (`set_dark_appearance`), so its labels always stand out.
void style_menu_bars() {
  static bool styled = false;
  GdkScreen* screen = gdk_screen_get_default();
  if (styled || screen == nullptr) return;
  // Set only once a screen exists, so a call without one can be repeated. Later menu bars find it
  // set and do not add the provider again.
  styled = true;
  auto provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(),
                                  "menubar { background-color: @theme_bg_color; }"
                                  " menubar > menuitem { color: @theme_fg_color; }",
                                  -1, nullptr);
  // The screen takes its own reference, so the provider outlives the local owner.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// Builds a fresh widget tree and stores nothing in the shell. The returned bar has a floating
// reference, which the container it is packed into takes over.
GtkWidget* build_menu_bar(GtkShell& shell, const std::string& label, const menu::MenuBar& bar) {
  style_menu_bars();
  GtkWidget* menu_bar = gtk_menu_bar_new();
  for (const auto& submenu : bar.submenus) {
    GtkWidget* title = gtk_menu_item_new_with_label(submenu.label.c_str());
    GtkWidget* items = gtk_menu_new();
    for (const auto& item : submenu.items) gtk_menu_shell_append(GTK_MENU_SHELL(items), build_item(shell, label, item));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), title);
  }
  // GTK 3 widgets start hidden, and a bar may be added to a window that is already on screen.
  gtk_widget_show_all(menu_bar);
  return menu_bar;
}

// Replaces the window's bar with one built from menu_. The old bar is destroyed first and the
// pointer cleared, so with no menu set the window is left without a bar and without a dangling
// pointer.
void GtkShell::attach_menu_bar(WindowEntry& window) {
  if (window.menu_bar != nullptr) gtk_widget_destroy(window.menu_bar);
  window.menu_bar = nullptr;
  if (!menu_) return;
  window.menu_bar = build_menu_bar(*this, window.label, *menu_);
  gtk_box_pack_start(GTK_BOX(window.layout), window.menu_bar, FALSE, FALSE, 0);
}

// Validates the whole menu before anything changes, so a refused menu leaves the current one in
// place. The swap itself is handed to the main thread, where widgets may be touched, with a copy
// of the bar.
base::Status GtkShell::set_menu(const menu::MenuBar& bar) {
  if (auto checked = menu::check_menu(bar); !checked) return checked;
  for (const auto& submenu : bar.submenus) {
    for (const auto& item : submenu.items) {
      // Standard items are left out because their keys come from standard_item; an empty
      // accelerator means that no key is shown.
      if (item.kind == menu::Item::Kind::Custom && !item.accelerator.empty() && !key_of(item.accelerator)) {
        return base::fail(fmt::format("no key is named `{}`", item.accelerator));
      }
    }
  }
  return on_main<base::Status>(
      [this, bar] {
        // Assigned before the loop, as attach_menu_bar builds from menu_.
        menu_ = bar;
        for (auto& [label, window] : windows_) attach_menu_bar(*window);
        return base::Status{};
      },
      base::fail("the application is shutting down"));
}

// Changes the shown keys of program items without rebuilding the bars. The changes are tried on a
// copy and committed after every text has passed, so one bad key leaves everything as it was. It
// touches menu_ and widgets directly, without on_main, and so belongs on the main thread.
base::Status GtkShell::set_menu_key_texts(const std::vector<menu::KeyTextChange>& changes) {
  if (!menu_) return base::fail("no menu is set");
  menu::MenuBar changed_bar = *menu_;
  auto changed = menu::set_key_texts(changed_bar, changes);
  if (!changed) return base::fail(changed.error());
  for (const auto& change : changes) {
    // An empty text is allowed and takes the key away; show_key_text then clears the label.
    if (!change.key_text.empty() && !key_of(change.key_text)) {
      return base::fail(fmt::format("no key is named `{}`", change.key_text));
    }
  }
  // Nothing differs from the current menu, so the widgets are left alone.
  if (!changed.value()) return {};
  menu_ = std::move(changed_bar);
  for (auto& [label, window] : windows_) {
    if (window->menu_bar != nullptr) show_key_texts(window->menu_bar, changes);
  }
  return {};
}

// Applies a page's choice of light or dark, or returns to the system's value when dark is empty.
// With a light system, true switches the setting on and a later empty value switches it off again.
void GtkShell::set_dark_appearance(std::optional<bool> dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  // WebKit answers the pages' prefers-color-scheme from this setting: the system's own value is
  // kept, so that pages that follow the system see it again once no page chooses for them.
  if (!system_prefers_dark_) system_prefers_dark_ = current != FALSE;
  bool wanted = dark.value_or(*system_prefers_dark_);
  // Written only on a difference, which spares GTK and its listeners a needless change.
  if ((current != FALSE) != wanted) g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
}

// Handles a key that the page left unhandled and returns true when an item took it. Items are
// tried in menu order and the first match ends the search. Without a menu or a known window the
// key is declined.
bool GtkShell::run_menu_key(const std::string& label, const GdkEventKey& key) {
  const WindowEntry* window = find_window(label);
  if (!menu_ || window == nullptr) return false;
  for (const auto& submenu : menu_->submenus) {
    for (const auto& item : submenu.items) {
      // The program's items leave their keys to the page's own bindings, which the user may
      // have changed or removed; a page without bindings for them leaves their keys to the
      // items, which route them as a click would.
      if (item.kind == menu::Item::Kind::Custom && window->menu_keys && !item.accelerator.empty() &&
          key_matches(key, item.accelerator)) {
        // The key counts as taken even if activate does nothing, as with a disabled item.
        activate(*this, label, item);
        return true;
      }
      if (item.kind != menu::Item::Kind::Standard) continue;
      StandardItem shown = standard_item(item.standard);
      // runs_on_key keeps the editing keys out: an unhandled Ctrl+Z matches Undo's text but is
      // declined here.
      if (shown.runs_on_key && key_matches(key, shown.key)) {
        run_standard_item(label, item.standard);
        return true;
      }
    }
  }
  return false;
}

// Carries out a standard item for the window with this label, whether it came from a click or from
// run_menu_key. A label whose window is gone is ignored, except for Quit.
void GtkShell::run_standard_item(const std::string& label, menu::Standard item) {
  WindowEntry* window = find_window(label);
  // Comes before the window test because quitting concerns the whole application and works without
  // this window.
  if (item == menu::Standard::Quit) return begin_quit();
  if (window == nullptr) return;
  GtkWindow* native = GTK_WINDOW(window->window);
  switch (item) {
    case menu::Standard::About: {
      // The arguments are name and value pairs ended by a null: the first null is the value of
      // "logo-icon-name", the second closes the list.
      gtk_show_about_dialog(native, "program-name", context_.config.product_name.c_str(), "version",
                            context_.config.version.c_str(), "logo-icon-name", nullptr, nullptr);
      break;
    }
    case menu::Standard::Undo:
    case menu::Standard::Redo: {
      // The page's editor keeps its own history; WebKit's command knows only native edits.
      const char* command = item == menu::Standard::Undo ? "undo" : "redo";
      auto listening = window->listeners.find(std::string(kEditCommand));
      // An entry can remain with an empty list, so both are tested before the page counts as
      // listening. Otherwise the command would go to nobody instead of to WebKit.
      if (listening != window->listeners.end() && !listening->second.empty()) {
        deliver_event(*window, kEditCommand, command);
      } else {
        webkit_web_view_execute_editing_command(
            window->view, item == menu::Standard::Undo ? WEBKIT_EDITING_COMMAND_UNDO : WEBKIT_EDITING_COMMAND_REDO);
      }
      break;
    }
    case menu::Standard::Cut:
      webkit_web_view_execute_editing_command(window->view, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case menu::Standard::Copy:
      webkit_web_view_execute_editing_command(window->view, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case menu::Standard::Paste:
      webkit_web_view_execute_editing_command(window->view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case menu::Standard::SelectAll:
      webkit_web_view_execute_editing_command(window->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case menu::Standard::Minimize:
      gtk_window_iconify(native);
      break;
    case menu::Standard::Maximize:
      if (gtk_window_is_maximized(native)) {
        gtk_window_unmaximize(native);
      } else {
        gtk_window_maximize(native);
      }
      break;
    case menu::Standard::Fullscreen:
      // GTK 3 can be asked whether a window is maximized but has no such query for full screen,
      // hence the flag on the entry. It is read here and not changed.
      if (window->fullscreen) {
        gtk_window_unfullscreen(native);
      } else {
        gtk_window_fullscreen(native);
      }
      break;
    // Already handled at the top; the case keeps the switch complete.
    case menu::Standard::Quit:
      break;
  }
}

// Starts a quit by asking the windows to close one after another instead of ending the process.
// quit_ receives the labels and names the window to ask first. Does nothing once the application
// is exiting.
void GtkShell::begin_quit() {
  if (exiting_) return;
  std::vector<std::string> labels;
  // Labels are copied rather than pointers kept, since windows can disappear while the quit is
  // under way; ask_to_close looks each label up again.
  for (const auto& [label, window] : windows_) labels.push_back(label);
  log::info(kGtkMenuBarLog, "Quitting: closing {} windows", labels.size());
  ask_to_close(quit_.start(std::move(labels)));
}

// Asks a single window to close; an empty label means there is none to ask.
void GtkShell::ask_to_close(std::optional<std::string> label) {
  // A window that went away before its turn is skipped.
  while (label && find_window(*label) == nullptr) label = quit_.window_gone(*label);
  if (!label) return;
  WindowEntry* window = find_window(*label);
  // Shown before it is asked, so that a question its page raises about closing can be seen.
  reveal_window(*window, true);
  request_close(*window);
}

// Reports that a window declined to close. kept_open returns true when this ended a quit, so a
// window kept open at other times logs nothing.
void GtkShell::window_kept_open(const std::string& label) {
  if (quit_.kept_open(label)) log::info(kGtkMenuBarLog, "Window {} stays open: the quit is cancelled", label);
}

// Opens a file dialog and returns without waiting for it. done is called from the dialog's
// response with the chosen path, or with nothing when the user cancels or the choice has no local
// path.
void GtkShell::pick_file(std::string filter_name, std::vector<std::string> extensions,
                         std::function<void(std::optional<std::string>)> done) {
  // The lambda is mutable because it moves done out of its capture.
  run_on_main(
      [filter_name = std::move(filter_name), extensions = std::move(extensions), done = std::move(done)]() mutable {
        // A native chooser is a plain object, not a widget that GTK keeps for its window, so the
        // reference made here must live until the response.
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // Without a starting folder GTK opens on its recent-files list; start at home instead.
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
        GtkFileFilter* filter = gtk_file_filter_new();  // the chooser takes it over
        gtk_file_filter_set_name(filter, filter_name.c_str());
        // An extension is given without its dot: "png" becomes the pattern "*.png".
        for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        using Done = std::function<void(std::optional<std::string>)>;
        // A C signal handler carries one pointer, so the function is put on the heap until the
        // response takes it back.
        auto* held = new Done(std::move(done));
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* shown, gint response, gpointer data) {
                           // Takes ownership first, so the function is freed on leaving the
                           // handler whatever the response was.
                           std::unique_ptr<Done> answer(static_cast<Done*>(data));
                           // The reference taken when the dialog was made ends with its answer.
                           GPtr<GtkNativeDialog> owned(shown);
                           std::optional<std::string> picked;
                           if (response == GTK_RESPONSE_ACCEPT) {
                             // GTK returns null for a file without a local path; picked then stays
                             // empty, as on a cancel.
                             GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(shown)));
                             if (file) picked = std::string(file.get());
                           }
                           (*answer)(std::move(picked));
                         }),
                         held);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      });
}

// Blocks the calling thread: the bus call may wait up to five seconds before the folder is opened
// instead.
base::Status GtkShell::show_in_file_manager(const std::filesystem::path& item) {
  return show_item_in_file_manager(item);
}

}  // namespace fennowick_lib::platform::gtk
