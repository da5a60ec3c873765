#pragma once
// File-system primitives, one per job. Each returns the system's own outcome; the caller
// builds its error text.

#include <string_view>

namespace fennowick_lib::shared::storage {

// The refusal of a path that holds a NUL byte, which no system call can name.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace fennowick_lib::shared::storage
