// A process that saves notes through the application's own write path, for the test that kills
// it in the middle of its saves.
//
//   note_writer <vault folder> <notes> <first version> <saves>
//
// Save i writes version first + i of note i % notes.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "features/notes/writing.hpp"
#include "features/workspace/service.hpp"
#include "support/fake_app.hpp"
#include "support/note_versions.hpp"

namespace workspace = fennowick_lib::features::workspace::service;
namespace notes = fennowick_lib::features::notes::service;
namespace support = fennowick_lib::test_support;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <vault folder> <notes> <first version> <saves>\n", argv[0]);
    return 2;
  }
  int notes_count = std::atoi(argv[2]);
  int first = std::atoi(argv[3]);
  int saves = std::atoi(argv[4]);
  if (notes_count < 1) return 2;
  auto& app = support::FakeApp::leaked();
  app.manage_new<workspace::RootRegistry>();
  std::string id = "reliability";
  workspace::register_root(app, id, argv[1]);
  for (int i = 0; i < saves; ++i) {
    int note = i % notes_count;
    auto saved = notes::write_note_sync(app, {id, support::reliability_note_name(note),
                                              support::reliability_version_text(note, first + i), std::nullopt});
    if (!saved) {
      std::fprintf(stderr, "save %d failed: %s\n", i, saved.error().c_str());
      return 1;
    }
  }
  return 0;
}
