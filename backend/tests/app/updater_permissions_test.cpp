// The updater's and the restart's commands through the generated permission table: every
// document window and the Settings window may call them, the PDF render window may not.

#include <gtest/gtest.h>

#include "app/context.hpp"
#include "platform/permissions.hpp"

namespace app = fennowick_lib::app;
namespace permissions = fennowick_lib::platform::permissions;

namespace {

TEST(UpdaterPermissions, OpenToDocumentWindowsAndClosedToThePdfWindow) {
  auto context = app::build_context();
  ASSERT_TRUE(context.ok()) << context.error();
  const auto& table = context->permissions;
  for (const char* command :
       {"plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart"}) {
    for (const char* label : {"main", "settings", "w1", "w12"}) {
      EXPECT_TRUE(permissions::check_service_command(table, command, label, true).ok()) << command << " from " << label;
    }
    auto refused = permissions::check_service_command(table, command, "pdf", true);
    EXPECT_FALSE(refused.ok()) << command;
    EXPECT_FALSE(permissions::check_service_command(table, command, "main", false).ok())
        << command << " from a remote page";
  }
  EXPECT_FALSE(permissions::check_service_command(table, "plugin:process|exit", "main", true).ok());
}

}  // namespace
