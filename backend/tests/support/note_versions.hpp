#pragma once
// The versions of a note that the reliability test and its writer process agree on. A version
// names itself at both ends, so a cut or mixed file cannot pass for one.

#include <cstdlib>
#include <string>

namespace fennowick_lib::test_support {

inline std::string reliability_note_name(int note) { return "note-" + std::to_string(note) + ".md"; }

inline std::string reliability_version_text(int note, int version) {
  std::string mark = "note " + std::to_string(note) + " version " + std::to_string(version) + "\n";
  return "# " + mark + std::string(32 * 1024 + version % 97, 'x') + "\n" + mark;
}

// The version the text is, or -1 when it is not one whole version of the note.
inline int reliability_version_in(int note, const std::string& text) {
  std::string prefix = "# note " + std::to_string(note) + " version ";
  if (!text.starts_with(prefix)) return -1;
  int version = std::atoi(text.c_str() + prefix.size());
  return text == reliability_version_text(note, version) ? version : -1;
}

}  // namespace fennowick_lib::test_support
