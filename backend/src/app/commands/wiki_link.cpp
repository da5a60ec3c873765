/*
 * Registers the one command that resolves a link, from the vault, the path of the note holding it
 * and the raw target.
 */
#include "features/notes/wiki_link.hpp"
#include "app/commands/feature_commands.hpp"

namespace fennowick_lib::app {

void add_wiki_link_commands(Registry& registry) {
  namespace wiki_link = features::notes::wiki_link;
  registry.add_async("resolve_note_link", wiki_link::resolve_note_link, app_handle, arg<std::string>("vaultId"),
                     arg<std::string>("sourcePath"), arg<std::string>("rawTarget"));
}

}  // namespace fennowick_lib::app
