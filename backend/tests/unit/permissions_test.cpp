/*
 * Holds the permission rules to plain values, from the smallest piece upwards. Matching one label
 * against one pattern comes first, then the decision about a command from a hand-built table, and
 * last the building of such a table from a JSON grant. PermissionTable links the last two: the
 * check reads the same type that resolve_grant returns. The tests share no state, so their order
 * does not matter.
 */
#include "platform/permissions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/json/value.hpp"
#include "platform/permission_catalogue.hpp"

namespace permissions = fennowick_lib::platform::permissions;
using fennowick_lib::base::json::Json;
using fennowick_lib::platform::CommandGrant;
using fennowick_lib::platform::PermissionTable;
using testing::HasSubstr;

namespace {

TEST(PermissionPattern, MatchesTheWholeLabelWithStarsForAnyRun) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The star may have to stretch after a first fit. For "*c" against "cbc" it could take nothing
  // and match the first c, but text would be left over, so it must grow to "cb" for the pattern to
  // end with the text.
  const Case cases[] = {
      {"w*", "w1", true},
      {"w*", "w17", true},
      {"w*", "w", true},
      {"w*", "W1", false},
      {"w*", "settings", false},
      {"w*", "main", false},
      {"w*", "aw1", false},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "x", false},
      {"a*c", "ac", true},
      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "acb", false},
      {"**", "x", true},
      {"*c", "cbc", true},
      {"https://*", "https://example.org/a?b", true},
      {"https://*", "http://example.org", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permissions::matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(PermissionCheck, AllowsAGrantedCommandOnlyForMatchingLocalWindows) {
  PermissionTable table;
  table.allowed["plugin:updater|check"].push_back(CommandGrant{true, {"main", "settings", "w*"}, {}});
  table.allowed["plugin:window|close"].push_back(CommandGrant{true, {"main"}, {}});
  table.denied["plugin:window|close"].push_back(CommandGrant{true, {"main"}, {}});

  EXPECT_TRUE(permissions::check_service_command(table, "plugin:updater|check", "w12", true).ok());
  EXPECT_TRUE(permissions::check_service_command(table, "plugin:updater|check", "settings", true).ok());
  auto refused = permissions::check_service_command(table, "plugin:updater|check", "pdf", true);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), HasSubstr("plugin:updater|check"));
  // The label "main" is on the granted list, so only the last argument, false for a page that is
  // not local, can cause this refusal.
  EXPECT_FALSE(permissions::check_service_command(table, "plugin:updater|check", "main", false).ok());
  EXPECT_FALSE(permissions::check_service_command(table, "plugin:updater|install", "main", true).ok());
  // A denial wins over a grant.
  EXPECT_FALSE(permissions::check_service_command(table, "plugin:window|close", "main", true).ok());
}

TEST(PermissionGrant, ResolvesSetsIntoCommandsWithOneGrantEach) {
  auto table = permissions::resolve_grant(Json::parse(R"({
    "identifier": "t", "windows": ["main"],
    "permissions": ["process:default", "process:allow-restart", "opener:default"]
  })"));
  ASSERT_TRUE(table.ok()) << table.error();
  // Three permission names resolve to four commands. process:allow-restart stands beside
  // process:default, so any overlap between them must be merged and not counted as another grant.
  EXPECT_EQ(table->allowed.size(), 4u);
  for (const char* command : {"plugin:process|restart", "plugin:process|exit", "plugin:opener|open_url",
                              "plugin:opener|reveal_item_in_dir"}) {
    ASSERT_EQ(table->allowed.count(command), 1u) << command;
    const auto& grants = table->allowed.at(command);
    ASSERT_EQ(grants.size(), 1u) << command << " granted twice";
    EXPECT_TRUE(grants[0].local_pages_only);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
  }

  auto unknown =
      permissions::resolve_grant(Json::parse(R"({"identifier": "t", "windows": [], "permissions": ["x:y"]})"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_THAT(unknown.error(), HasSubstr("x:y"));
  // This grant has no windows key and lists no permissions. It must be an error, not an empty
  // table.
  EXPECT_FALSE(permissions::resolve_grant(Json::parse(R"({"identifier": "t", "permissions": []})")).ok());
}

}  // namespace
