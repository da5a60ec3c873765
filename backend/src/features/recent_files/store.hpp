#pragma once
// The recent-files list as values: one entry per absolute path with a title and the time of the
// last visit, newest first, at most 200 entries. Pure functions; the file is the service's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/read.hpp"
#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace fennowick_lib::features::recent_files::store {

inline constexpr std::size_t kMaxEntries = 200;

// Written with the keys in this order.
struct RecentFileEntry {
  std::string path;
  std::string title;
  std::int64_t last_visited_at = 0;

  bool operator==(const RecentFileEntry&) const = default;
};
FENNOWICK_JSON_RECORD(RecentFileEntry, path, title, last_visited_at)

using RecentFiles = std::vector<RecentFileEntry>;

// Trailing "/" removed ("/" itself stays "/"). A backslash is an ordinary byte of a file name
// here and stays as it is; nothing else changes.
std::string normalize_path(std::string_view path);
// The file name of the normalised path without one final ".md".
std::string default_title(std::string_view path);
// Newest first (a stable sort), the newest entry of each path kept, cut to 200.
RecentFiles normalize_list(RecentFiles list);
// The visit replaces any entry of its path, keeping the later of the two times; an empty title
// takes the path's default title.
RecentFiles record(RecentFiles list, RecentFileEntry entry);
// Drops the path and everything below it.
RecentFiles forget(RecentFiles list, std::string_view prefix);
// Moves the path and everything below it; titles that were the default follow the new name.
RecentFiles rename(RecentFiles list, std::string_view from, std::string_view to);

}  // namespace fennowick_lib::features::recent_files::store

namespace fennowick_lib::base::json {

// From an object (other keys skipped) or an array of the three fields in order.
template <>
struct Reader<features::recent_files::store::RecentFileEntry> {
  static Result<features::recent_files::store::RecentFileEntry> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
