#pragma once
// The compiled-in application context: configuration, embedded front end, default window icon,
// package information and the permission table.

#include <string_view>

#include "base/result.hpp"
#include "platform/context.hpp"

namespace fennowick_lib::app {

using GeneratedContext = platform::Context;
using ApplicationConfig = platform::ApplicationConfig;

// Builds the context on a thread of its own with an 8 MiB stack; stops the process with
// status 101 when that thread cannot start or the context cannot be built.
GeneratedContext context();

// The pieces, for tests: each reads one compiled-in document.
base::Result<ApplicationConfig> read_application_config(std::string_view json_text);
base::Result<platform::SemanticVersion> parse_semantic_version(std::string_view text);
base::Result<GeneratedContext> build_context();

}  // namespace fennowick_lib::app
