#pragma once
// Each feature adds its commands to the table in a file of its own here.

#include "app/registry.hpp"

namespace fennowick_lib::app {

void add_editor_commands(Registry& registry);
void add_file_search_commands(Registry& registry);
void add_recent_files_commands(Registry& registry);
void add_notes_commands(Registry& registry);
void add_settings_commands(Registry& registry);
void add_shell_commands(Registry& registry);
void add_vault_commands(Registry& registry);
void add_watcher_commands(Registry& registry);
void add_workspace_commands(Registry& registry);
void add_wiki_link_commands(Registry& registry);
void add_vault_session_commands(Registry& registry);
void add_external_notes_commands(Registry& registry);
void add_print_commands(Registry& registry);
void add_font_commands(Registry& registry);

}  // namespace fennowick_lib::app
