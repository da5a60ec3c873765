#pragma once

#include <string>
#include <vector>

namespace fennowick_lib::platform {

// The process's own argument list, program name first, as raw bytes.
std::vector<std::string> process_arguments();

// The current directory, or empty when it cannot be read.
std::string current_directory();

// Raises the soft limit of open descriptors to the hard one, so that many files and folders at
// once (walks of several vaults, assets being served) do not run out. Returns 0 or the system's
// error number; the limit stays as it was on failure.
int raise_descriptor_limit();

// Where the running program's file is, or empty when that cannot be read. Once the file has been
// replaced (by an update) this is still its path, now holding the new program.
std::string executable_path();

}  // namespace fennowick_lib::platform
