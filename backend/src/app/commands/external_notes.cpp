/*
 * Registers the commands for notes named by a file path instead of a vault id. None of them takes
 * the app handle: the reads get just the path, and the two note writers one "args" object.
 */
#include "app/commands/feature_commands.hpp"
#include "features/notes/external.hpp"

namespace fennowick_lib::app {

void add_external_notes_commands(Registry& registry) {
  namespace external = features::notes::external;
  // File work: each body waits for its worker on the blocking pool.
  registry.add_async("read_external_note", external::read_external_note, arg<std::string>("path"));
  registry.add_async("read_external_note_meta", external::read_external_note_meta, arg<std::string>("path"));
  registry.add_async("write_external_note", external::write_external_note, arg<external::ExternalWriteArgs>("args"));
  registry.add_async("create_external_note", external::create_external_note, arg<external::ExternalCreateArgs>("args"));
  // No named argument here: the parameters are taken from the raw request body.
  registry.add_async("write_external_image_asset", external::write_external_image_asset,
                     raw_body<external::ExternalAssetArgs>);
}

}  // namespace fennowick_lib::app
