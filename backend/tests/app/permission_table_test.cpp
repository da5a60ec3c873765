/*
 * Checks the permission table that app::build_context() produces against expectations written out
 * by hand. The fixture builds the table once for the suite, and its tests read that shared copy
 * through table(). One test compares the whole list of allowed commands and the shape of their
 * grants. The others ask for decisions through check_service_command() and url_in_scope(), varying
 * the command, the window label, the page's origin or the link.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "platform/permissions.hpp"

namespace app = fennowick_lib::app;
namespace permissions = fennowick_lib::platform::permissions;
using fennowick_lib::platform::PermissionTable;

namespace {

// The service commands every document window and the Settings window may call.
std::set<std::string> granted_commands() {
  // Commands are grouped by service because the same short name occurs in several of them: "new"
  // stands under image, menu and tray, and "set_title" under tray and window.
  const std::map<std::string, std::vector<std::string>> by_service = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"clipboard", {"read_image"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"log", {"log"}},
      {"menu",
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
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "print", "webview_position", "webview_size"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "current_monitor",
        "cursor_position",
        "destroy",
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
        "set_theme",
        "set_title",
        "start_dragging",
        "theme",
        "title"}},
  };
  // A set drops duplicates, so a name entered twice above lowers the size that the first test
  // compares with 114.
  std::set<std::string> names;
  for (const auto& [service, commands] : by_service) {
    // For example, service "process" and command "restart" give "plugin:process|restart", the form
    // used as key in the table.
    for (const auto& command : commands) names.insert("plugin:" + service + "|" + command);
  }
  return names;
}

class PermissionTableTest : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the context is built a
  // single time.
  static void SetUpTestSuite() {
    auto built = app::build_context();
    ASSERT_TRUE(built.ok()) << built.error();
    // The table is copied to the heap because built ends with this function while the tests still
    // need its permissions.
    table_ = new PermissionTable(built->permissions);
  }
  static void TearDownTestSuite() {
    delete table_;
    table_ = nullptr;
  }
  // Handing out a const reference keeps one test from changing what the next one reads.
  static const PermissionTable& table() { return *table_; }

 private:
  static inline PermissionTable* table_ = nullptr;
};

TEST_F(PermissionTableTest, AllowsExactly114CommandsEachWithOneGrantForTheThreeWindowPatterns) {
  // Checks the expected list itself first, so a slip in granted_commands() shows up here and not
  // as a puzzling set difference below.
  ASSERT_EQ(granted_commands().size(), 114u);
  std::set<std::string> allowed;
  for (const auto& [command, grants] : table().allowed) {
    allowed.insert(command);
    // This must be an ASSERT: with an empty grant list the grants[0] reads below would be out of
    // range.
    ASSERT_EQ(grants.size(), 1u) << command;
    EXPECT_TRUE(grants[0].local_pages_only) << command;
    // Vectors compare in order, so the patterns must come in exactly this sequence, not merely be
    // present.
    EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"main", "settings", "w*"})) << command;
    EXPECT_TRUE(grants[0].webviews.empty()) << command;
  }
  // Comparing whole sets catches both a command that lost its grant and one that gained a grant
  // without being listed here.
  EXPECT_EQ(allowed, granted_commands());
  EXPECT_TRUE(table().denied.empty());
  EXPECT_FALSE(table().app_commands_checked);
}

TEST_F(PermissionTableTest, RefusesWhatNoWindowMayCall) {
  for (const char* command :
       {"plugin:process|exit", "plugin:opener|open_path", "plugin:window|show", "plugin:window|hide",
        "plugin:window|close", "plugin:window|set_focus", "plugin:window|set_size", "plugin:window|create",
        "plugin:webview|create_webview", "plugin:app|app_hide", "plugin:window|SET_TITLE"}) {
    // The name must be absent from the table and also refused when asked for. "main" with a local
    // page is accepted for granted commands, so the refusal comes from the command name.
    // "SET_TITLE" shows that case counts, since "plugin:window|set_title" is granted.
    EXPECT_EQ(table().allowed.count(command), 0u) << command;
    EXPECT_FALSE(permissions::check_service_command(table(), command, "main", true).ok()) << command;
  }
}

TEST_F(PermissionTableTest, MatchesTheCallingWindowsLabel) {
  struct Case {
    const char* label;
    bool allowed;
  };
  // The star in "w*" stands for zero or more characters, so "w", "w1" and "w12" match. "main" and
  // "settings" must match in full, which rules out "main2" and "settings-x", and case matters,
  // which rules out "W1" and "Main".
  const Case cases[] = {{"main", true},   {"settings", true},    {"w1", true},  {"w12", true},
                        {"w", true},      {"pdf", false},        {"W1", false}, {"Main", false},
                        {"main2", false}, {"settings-x", false}, {"", false}};
  for (const char* command : {"plugin:updater|check", "plugin:process|restart", "plugin:window|start_dragging"}) {
    for (const auto& c : cases) {
      EXPECT_EQ(permissions::check_service_command(table(), command, c.label, true).ok(), c.allowed)
          << command << " from " << c.label;
    }
  }
  // A remote page gets nothing, whatever its window.
  EXPECT_FALSE(permissions::check_service_command(table(), "plugin:updater|check", "main", false).ok());
}

TEST_F(PermissionTableTest, TheOpenerScopeAllowsWebMailAndPhoneLinksOnly) {
  // Exactly one scope may exist, and it must be the opener's, before at() below looks it up.
  ASSERT_EQ(table().service_scopes.size(), 1u);
  ASSERT_EQ(table().service_scopes.count("opener"), 1u);
  const auto& scope = table().service_scopes.at("opener");
  std::vector<std::string> allow;
  for (const auto& entry : scope.allow) allow.push_back(entry.url);
  // The order of the entries is compared too.
  EXPECT_EQ(allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(scope.deny.empty());

  struct Case {
    const char* url;
    bool in_scope;
  };
  // The accepted links show that the star spans slashes, ports, queries and fragments. The refused
  // ones have another scheme or, for the empty string, none at all.
  const Case cases[] = {
      {"https://example.org/page?q=1#top", true},
      {"http://localhost:8080/", true},
      {"mailto:someone@example.org", true},
      {"tel:+49301234567", true},
      {"file:///etc/passwd", false},
      {"ftp://example.org/file", false},
      {"javascript:alert(1)", false},
      {"fennowick-asset://localhost/x.png", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(permissions::url_in_scope(scope, c.url), c.in_scope) << c.url;
}

}  // namespace
