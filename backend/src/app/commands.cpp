/*
 * Gathers the commands of all features into one registry, built on first use and shared from then
 * on. Dispatching a request and choosing its thread both read that same registry, so a command
 * added in build_registry is known to both at once.
 */
#include "app/commands.hpp"

#include "app/commands/feature_commands.hpp"

namespace fennowick_lib::app {

namespace {

Registry build_registry() {
  Registry registry;
  add_editor_commands(registry);
  add_file_search_commands(registry);
  add_recent_files_commands(registry);
  add_notes_commands(registry);
  add_settings_commands(registry);
  add_shell_commands(registry);
  add_vault_commands(registry);
  add_watcher_commands(registry);
  add_workspace_commands(registry);
  add_wiki_link_commands(registry);
  add_vault_session_commands(registry);
  add_external_notes_commands(registry);
  add_print_commands(registry);
  add_font_commands(registry);
  return registry;
}

}  // namespace

const Registry& command_registry() {
  // Never destroyed: tasks still running at exit hold their command's body.
  static const Registry* registry = new Registry(build_registry());
  return *registry;
}

bool dispatch_command(platform::AppHandle& app, platform::ipc::InvokeRequest& request) {
  return command_registry().dispatch(app, request);
}

platform::ipc::Delivery command_delivery(std::string_view command) {
  // The name is looked up without running anything; one that is not registered yields Unknown
  // instead of a thread.
  auto kind = command_registry().kind_of(command);
  if (!kind) return platform::ipc::Delivery::Unknown;
  return *kind == CommandKind::Sync ? platform::ipc::Delivery::MainThread : platform::ipc::Delivery::AnyThread;
}

}  // namespace fennowick_lib::app
