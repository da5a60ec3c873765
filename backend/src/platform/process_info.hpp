#pragma once

#include <string>
#include <vector>

namespace fennowick_lib::platform {

// The process's own argument list, program name first, as raw bytes.
std::vector<std::string> process_arguments();

// The current directory, or empty when it cannot be read.
std::string current_directory();

}  // namespace fennowick_lib::platform
