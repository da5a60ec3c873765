#pragma once
// The permissions the shell's services publish, and the resolution of a grant (a capability
// naming windows and permissions) into the table the shell consults at run time.

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/context.hpp"

namespace fennowick_lib::platform::permissions {

// The grant is a JSON object: "identifier", optional "description", "windows" (label
// patterns), optional "webviews", optional "local" (default true) and "permissions" (names
// such as "core:default" or "process:allow-restart").
base::Result<PermissionTable> resolve_grant(const base::json::Json& grant);

}  // namespace fennowick_lib::platform::permissions
