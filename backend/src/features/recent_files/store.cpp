/*
 * Edits the recent-files list as plain values: each operation takes the list by value and returns
 * the result. Paths passed to an operation are normalised before they are compared, while paths
 * already in the list are compared as they stand. record and rename end in normalize_list, which
 * restores the order, the single entry per path and the size limit; forget only removes entries
 * and needs no such pass.
 */
#include "features/recent_files/store.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace fennowick_lib::features::recent_files::store {

namespace {

bool is_at_or_below(std::string_view path, std::string_view folder) {
  // The byte after the prefix must be a slash, so "/a/b" covers "/a/b/c.md" but not "/a/bc.md".
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

std::string normalize_path(std::string_view path) {
  std::string_view trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  // A path of slashes alone, such as "///", becomes "/". An empty path stays empty, which forget
  // and rename take as nothing to do.
  if (trimmed.empty()) return path.empty() ? std::string() : std::string("/");
  return std::string(trimmed);
}

// "/notes/plan.md/" gives "plan", and "/" gives an empty title.
std::string default_title(std::string_view path) {
  std::string normalized = normalize_path(path);
  std::string_view name(normalized);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

RecentFiles normalize_list(RecentFiles list) {
  // Sorting comes before duplicates are dropped, so the first entry met for a path is its newest;
  // at equal times the one earlier in the list wins.
  std::stable_sort(list.begin(), list.end(), [](const RecentFileEntry& a, const RecentFileEntry& b) {
    return a.last_visited_at > b.last_visited_at;
  });
  RecentFiles kept;
  // Never reallocated, so the paths seen can point into it.
  kept.reserve(std::min(list.size(), kMaxEntries));
  std::unordered_set<std::string_view> seen;
  for (auto& entry : list) {
    if (kept.size() == kMaxEntries) break;
    if (seen.contains(entry.path)) continue;
    kept.push_back(std::move(entry));
    // The view must refer to the string in `kept`, because entry.path has just been moved from.
    seen.insert(kept.back().path);
  }
  return kept;
}

RecentFiles record(RecentFiles list, RecentFileEntry entry) {
  std::string path = normalize_path(entry.path);
  std::string title = entry.title.empty() ? default_title(path) : std::move(entry.title);
  std::int64_t time = entry.last_visited_at;
  auto existing =
      std::find_if(list.begin(), list.end(), [&](const RecentFileEntry& item) { return item.path == path; });
  // A visit reported with an older clock never moves an entry back.
  if (existing != list.end()) time = std::max(time, existing->last_visited_at);
  // Erasing invalidates `existing`, so its time is taken first. With 50 stored and 40 reported,
  // the new entry carries 50.
  std::erase_if(list, [&](const RecentFileEntry& item) { return item.path == path; });
  // The stable sort lifts the new entry only past older ones, so a full list of newer visits would
  // cut it off.
  list.push_back(RecentFileEntry{std::move(path), std::move(title), time});
  return normalize_list(std::move(list));
}

RecentFiles forget(RecentFiles list, std::string_view prefix) {
  std::string folder = normalize_path(prefix);
  if (folder.empty()) return list;
  std::erase_if(list, [&](const RecentFileEntry& item) { return is_at_or_below(item.path, folder); });
  return list;
}

RecentFiles rename(RecentFiles list, std::string_view from, std::string_view to) {
  std::string old_path = normalize_path(from);
  std::string new_path = normalize_path(to);
  if (old_path.empty() || new_path.empty() || old_path == new_path) return list;
  for (auto& item : list) {
    if (!is_at_or_below(item.path, old_path)) continue;
    std::string moved = new_path + item.path.substr(old_path.size());
    // This needs the old path, so it runs before item.path is replaced. A title that differs from
    // the default stays.
    if (item.title == default_title(item.path)) item.title = default_title(moved);
    item.path = std::move(moved);
  }
  // A moved entry can land on a path already listed; the newer visit is then kept.
  return normalize_list(std::move(list));
}

}  // namespace fennowick_lib::features::recent_files::store

namespace fennowick_lib::base::json {

Result<features::recent_files::store::RecentFileEntry> Reader<features::recent_files::store::RecentFileEntry>::read(
    const Json& value) {
  auto record = RecordReader::open(value, "RecentFileEntry", {"path", "title", "last_visited_at"});
  if (!record) return std::move(record).take_error();
  auto path = record->required<std::string>("path");
  if (!path) return std::move(path).take_error();
  auto title = record->required<std::string>("title");
  if (!title) return std::move(title).take_error();
  auto visited = record->required<std::int64_t>("last_visited_at");
  if (!visited) return std::move(visited).take_error();
  return features::recent_files::store::RecentFileEntry{std::move(path).value(), std::move(title).value(), *visited};
}

}  // namespace fennowick_lib::base::json
