#include "app/commands/feature_commands.hpp"
#include "features/shell/service.hpp"

namespace fennowick_lib::app {

void add_shell_commands(Registry& registry) {
  namespace service = features::shell::service;
  // The file manager may take its time to answer: blocking pool.
  registry.add_async("reveal_path", service::reveal_path, app_handle, arg<std::string>("path"));
  registry.add_async("reveal_app_file", service::reveal_app_file, app_handle, arg<service::AppFile>("file"));
}

}  // namespace fennowick_lib::app
