/*
 * Turns a capability's JSON into a permission table by expanding permission names against a fixed
 * in-memory catalogue. resolve_grant reads the record, builds one CommandGrant from it and passes
 * that same grant to add_permission for each listed name. add_permission writes a set's commands
 * and URLs into the table, then calls itself for the sets it includes, so "core:default" alone
 * fills in the keys of nine other sets. The first unknown name stops the work, and the caller gets
 * that error instead of a partly filled table.
 */
#include "platform/permission_catalogue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/json/read.hpp"

namespace fennowick_lib::platform::permissions {

namespace {

// One named set. Commands, includes and URLs are handled independently by add_permission, and each
// of the three may be empty.
struct Permission {
  // Used to build command keys and to pick the URL scope, so it has no effect in a set that only
  // includes others.
  std::string service;
  std::vector<std::string> commands;
  std::vector<std::string> includes;  // other permission sets
  std::vector<std::string> allowed_urls;
};

// The table is built on the first call and then lives until the program ends, so references into
// it stay valid while add_permission recurses. Initialising a function-local static is thread-safe
// in C++.
const std::map<std::string, Permission>& catalogue() {
  static const std::map<std::string, Permission> permissions = [] {
    std::map<std::string, Permission> table;
    // Covers the common case of a set with commands only; sets with includes or URLs are assigned
    // to the table directly. A name given twice keeps the later definition, without an error.
    auto set = [&](std::string name, std::string service, std::vector<std::string> commands) {
      table[std::move(name)] = Permission{std::move(service), std::move(commands), {}, {}};
    };
    set("core:path:default", "path",
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
    set("core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"});
    set("core:window:default", "window",
        {"activity_name",
         "available_monitors",
         "current_monitor",
         "cursor_position",
         "get_all_windows",
         "inner_position",
         "inner_size",
         "internal_keep_open",
         "internal_toggle_maximize",
         "is_always_on_top",
         "is_closable",
         "is_decorated",
         "is_enabled",
         "is_focused",
         "is_fullscreen",
         "is_maximizable",
         "is_maximized",
         "is_minimizable",
         "is_minimized",
         "is_resizable",
         "is_visible",
         "monitor_from_point",
         "outer_position",
         "outer_size",
         "primary_monitor",
         "scale_factor",
         "scene_identifier",
         "theme",
         "title"});
    set("core:window:allow-set-title", "window", {"set_title"});
    set("core:window:allow-set-theme", "window", {"set_theme"});
    set("core:window:allow-start-dragging", "window", {"start_dragging"});
    set("core:window:allow-destroy", "window", {"destroy"});
    set("core:window:allow-show", "window", {"show"});
    set("core:window:allow-hide", "window", {"hide"});
    set("core:window:allow-close", "window", {"close"});
    set("core:window:allow-set-focus", "window", {"set_focus"});
    set("core:window:allow-set-fullscreen", "window", {"set_fullscreen"});
    set("core:webview:default", "webview",
        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
    set("core:webview:allow-print", "webview", {"print"});
    set("core:app:default", "app",
        {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
         "version", "shell_version"});
    set("core:image:default", "image", {"from_bytes", "from_path", "new", "rgba", "size"});
    set("core:resources:default", "resources", {"close"});
    set("core:menu:default", "menu",
        {"append",
         "create_default",
         "get",
         "insert",
         "is_checked",
         "is_enabled",
         "items",
         "new",
         "popup",
         "prepend",
         "remove",
         "remove_at",
         "set_accelerator",
         "set_as_app_menu",
         "set_as_help_menu_for_nsapp",
         "set_as_window_menu",
         "set_as_windows_menu_for_nsapp",
         "set_checked",
         "set_enabled",
         "set_icon",
         "set_key_texts",
         "set_text",
         "text"});
    set("core:tray:default", "tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
         "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
    set("clipboard:allow-read-image", "clipboard", {"read_image"});
    set("dialog:default", "dialog", {"message", "open", "save"});
    set("log:default", "log", {"log"});
    set("opener:allow-open-url", "opener", {"open_url"});
    set("opener:allow-reveal-item-in-dir", "opener", {"reveal_item_in_dir"});
    set("opener:allow-open-path", "opener", {"open_path"});
    // Grants no command: it only adds URL patterns to the "opener" scope. The command that goes
    // with them comes from "opener:allow-open-url", which is why "opener:default" includes both.
    table["opener:allow-default-urls"] = Permission{"opener", {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}};
    table["opener:default"] = Permission{
        "opener", {}, {"opener:allow-open-url", "opener:allow-reveal-item-in-dir", "opener:allow-default-urls"}, {}};
    set("updater:default", "updater", {"check", "download", "download_and_install", "install"});
    set("window-state:default", "window-state", {"filename", "restore_state", "save_window_state"});
    set("process:allow-restart", "process", {"restart"});
    set("process:allow-exit", "process", {"exit"});
    // Included names are plain strings that are looked up only when a grant is resolved, so a
    // misspelt one surfaces then, as an unknown permission.
    table["process:default"] = Permission{"process", {}, {"process:allow-restart", "process:allow-exit"}, {}};
    // Brings in the default sets only. Window commands such as "set_title" or "close" are in none
    // of them and have to be granted by their own names.
    table["core:default"] = Permission{
        "core",
        {},
        {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
         "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"},
        {}};
    return table;
  }();
  return permissions;
}

// Adds one set and, depth first, what it includes. On failure the entries already written stay in
// the table, so the caller has to discard it, as resolve_grant does.
base::Status add_permission(const std::string& name, const CommandGrant& grant, PermissionTable& table, int depth) {
  // Bounds the recursion by counting levels, not by remembering names: depths 0 to 8 pass. The
  // catalogue's own includes reach depth 1, so only a cycle or a much deeper nesting gets here.
  if (depth > 8) return base::fail(fmt::format("permission {} includes itself", name));
  auto found = catalogue().find(name);
  if (found == catalogue().end()) return base::fail(fmt::format("unknown permission {}", name));
  const Permission& permission = found->second;
  for (const auto& command : permission.commands) {
    // Service "process" and command "restart" give the key "plugin:process|restart", the form
    // check_service_command is asked about. The list is created on first use.
    auto& grants = table.allowed["plugin:" + permission.service + "|" + command];
    // A set can be reached twice, for instance by naming both "process:default" and
    // "process:allow-restart". Comparing the whole grant keeps a single entry for it. The label
    // lists are compared in order.
    bool known = std::any_of(grants.begin(), grants.end(), [&](const CommandGrant& existing) {
      return existing.windows == grant.windows && existing.webviews == grant.webviews &&
             existing.local_pages_only == grant.local_pages_only;
    });
    if (!known) grants.push_back(grant);
  }
  for (const auto& url : permission.allowed_urls) {
    // Scopes are keyed by service alone and do not record the grant's windows. The entry is
    // created inside the loop, so a service without URL patterns gets no scope here.
    auto& allow = table.service_scopes[permission.service].allow;
    bool known = std::any_of(allow.begin(), allow.end(), [&](const ScopeEntry& entry) { return entry.url == url; });
    if (!known) allow.push_back(ScopeEntry{url});
  }
  for (const auto& included : permission.includes) {
    if (auto status = add_permission(included, grant, table, depth + 1); !status) return status;
  }
  return {};
}

}  // namespace

base::Result<PermissionTable> resolve_grant(const base::json::Json& grant) {
  namespace json = base::json;
  auto reader = json::RecordReader::open(grant, "Capability", {"identifier", "windows", "permissions"});
  if (!reader) return std::move(reader).take_error();
  auto windows = reader->required<std::vector<std::string>>("windows");
  if (!windows) return std::move(windows).take_error();
  auto webviews = reader->optional<std::vector<std::string>>("webviews");
  if (!webviews) return std::move(webviews).take_error();
  auto local = reader->optional<bool>("local");
  if (!local) return std::move(local).take_error();
  auto names = reader->required<std::vector<std::string>>("permissions");
  if (!names) return std::move(names).take_error();

  // An absent "local" counts as true, which limits the grant to the application's own pages; an
  // explicit false lets it cover other pages too. Absent "webviews" become an empty list.
  CommandGrant command_grant{local->value_or(true), std::move(windows).value(),
                             webviews->value_or(std::vector<std::string>{})};
  PermissionTable table;
  // Each name starts again at depth 0, and an empty list of names gives an empty table.
  for (const auto& name : *names) {
    if (auto status = add_permission(name, command_grant, table, 0); !status) return std::move(status).take_error();
  }
  return table;
}

}  // namespace fennowick_lib::platform::permissions
