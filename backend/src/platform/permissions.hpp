#pragma once
// The shell's check of its own service commands ("plugin:<service>|<command>") against the
// permission table; the program's own commands are not subject to it.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/context.hpp"

namespace fennowick_lib::platform::permissions {

// A whole-text match where "*" stands for any run of characters, the empty run included.
bool matches_pattern(std::string_view pattern, std::string_view text);

// Fails with the shell's refusal text when the table does not allow the command for the
// window's label, or the calling page is not one of the application's own pages.
base::Status check_service_command(const PermissionTable& table, std::string_view command,
                                   std::string_view window_label, bool local_page);

// A URL is in scope when it matches an allow entry and no deny entry.
bool url_in_scope(const ServiceScope& scope, std::string_view url);

}  // namespace fennowick_lib::platform::permissions
