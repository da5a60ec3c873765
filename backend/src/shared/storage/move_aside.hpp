#pragma once
// Setting an unusable store file aside instead of writing over it, so what it held can still be
// looked at (and recovered by hand) after the program has started the store afresh.

#include <filesystem>

#include "base/result.hpp"

namespace fennowick_lib::shared::storage {

// Renames the file to "<name>.invalid-<ms>" beside it, the milliseconds counted up until the name
// is free, and returns the new path. A file that is already gone counts as moved (to the name it
// would have had): another caller got there first.
base::Result<std::filesystem::path> move_aside(const std::filesystem::path& path);

}  // namespace fennowick_lib::shared::storage
