#include "app/commands/feature_commands.hpp"
#include "features/fonts/installed_families.hpp"

namespace fennowick_lib::app {

void add_font_commands(Registry& registry) {
  // Fontconfig may read its caches: blocking pool.
  registry.add_async("installed_font_families", features::fonts::service::installed_font_families,
                     arg<std::vector<std::string>>("families"));
}

}  // namespace fennowick_lib::app
