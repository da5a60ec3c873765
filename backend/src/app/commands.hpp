#pragma once
// The program's command table: every command the pages of the document and Settings windows
// may call. A name that is not in it is answered "Command {} not found" by the shell.

#include "app/registry.hpp"

namespace fennowick_lib::app {

const Registry& command_registry();

bool dispatch_command(platform::AppHandle& app, platform::ipc::InvokeRequest& request);

// Synchronous commands are handed over on the main thread, the others on any.
platform::ipc::Delivery command_delivery(std::string_view command);

}  // namespace fennowick_lib::app
