#include "app/commands/feature_commands.hpp"
#include "features/editor/service.hpp"

namespace fennowick_lib::app {

void add_editor_commands(Registry& registry) {
  namespace editor = features::editor::service;
  // The conversion runs on the blocking pool: a pasted table may have many thousands of rows.
  registry.add_async("convert_unicode_tables", editor::convert_unicode_tables, arg<std::vector<std::string>>("tables"));
}

}  // namespace fennowick_lib::app
