/*
 * Holds a list of paths in one shared byte buffer and ranks it against a parsed pattern. Paths
 * that are not ASCII also get a decoded form in a side list, which the matcher reads in place of
 * the bytes. Ranking first scores the whole list without positions, then `search` runs the pattern
 * again on the kept paths alone to find the matched characters. An entry's place in the list is
 * its identity throughout, so nothing may be reordered once the index is filled.
 */
#include "features/file_search/index.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/storage/io_error.hpp"
#include "shared/storage/files.hpp"
#include "shared/walk.hpp"

namespace fennowick_lib::features::file_search::index {

namespace storage = shared::storage;
namespace walk = shared::walk;

// Counts UTF-16 units and not bytes: for "é/a.md" the part up to the slash is three bytes long but
// gives 2. A path without a slash is all name and gives 0.
std::uint32_t name_offset_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : fuzzy::utf16_length(path.substr(0, slash + 1));
}

void VaultFileIndex::add(std::string_view path) {
  // Has to run before the append, since the current size of `bytes_` is where this path will
  // begin.
  Entry entry{bytes_.size(), static_cast<std::uint32_t>(path.size()), name_offset_of(path), kAscii};
  if (!fuzzy::is_ascii(path)) {
    entry.wide = static_cast<std::uint32_t>(wide_.size());
    wide_.push_back(fuzzy::decode_wide(path));
  }
  bytes_.append(path);
  files_.push_back(entry);
}

fuzzy::TextView VaultFileIndex::text(std::size_t position) const {
  const auto& file = files_[position];
  if (file.wide == kAscii) return fuzzy::TextView::of_ascii(path(position));
  return fuzzy::TextView::of_wide(wide_[file.wide].chars);
}

std::size_t VaultFileIndex::memory_bytes() const {
  std::size_t total = sizeof(*this) + bytes_.capacity() + files_.capacity() * sizeof(Entry);
  for (const auto& wide : wide_) {
    total +=
        sizeof(wide) + wide.chars.capacity() * sizeof(char32_t) + wide.utf16_starts.capacity() * sizeof(std::uint32_t);
  }
  return total;
}

// The total size is summed first so that the buffer and the entry list are each reserved once,
// before the paths are copied in.
template <class Paths>
VaultFileIndex VaultFileIndex::of_paths(const Paths& paths, TieBreak tie_break) {
  VaultFileIndex index;
  index.tie_break_ = tie_break;
  std::size_t bytes = 0;
  for (const auto& path : paths) bytes += path.size();
  index.bytes_.reserve(bytes);
  index.files_.reserve(paths.size());
  for (const auto& path : paths) index.add(path);
  return index;
}

VaultFileIndex VaultFileIndex::from_paths(const std::vector<std::string>& paths) {
  return of_paths(paths, TieBreak::GivenOrder);
}

VaultFileIndex VaultFileIndex::from_paths(const std::vector<std::string_view>& paths, TieBreak tie_break) {
  return of_paths(paths, tie_break);
}

VaultFileIndex VaultFileIndex::from_relative_paths(std::vector<std::string> paths) {
  // The position is the last tie-break, so this sort makes byte order decide between paths of
  // equal score and length.
  std::stable_sort(paths.begin(), paths.end());
  return of_paths(paths, TieBreak::ShorterFirst);
}

base::Result<VaultFileIndex> VaultFileIndex::build(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  std::optional<std::string> root_failure;
  bool root_is_folder = false;
  walk::walk_visible(
      folder,
      [&](const walk::WalkEntry& entry) {
        if (entry.depth == 0) {
          root_is_folder = entry.is_folder();
          return;
        }
        if (!walk::markdown_files(entry) || !storage::path_starts_with(entry.path, folder)) return;
        paths.push_back(storage::normalize_relative_path(storage::strip_path_prefix(entry.path, folder)));
      },
      [&](const walk::WalkError& error) {
        if (error.depth == 0 && !root_failure) root_failure = error.message;
      });
  // Comes before the folder check, so that a folder that could not be read reports its own error
  // and not "not a directory". Errors deeper down were ignored by the callback.
  if (root_failure) return base::fail(*root_failure);
  if (!root_is_folder) return base::fail(base::storage::io_error_text(ENOTDIR));
  return from_relative_paths(std::move(paths));
}

std::vector<Ranked> VaultFileIndex::rank(const pattern::FzfPattern& pattern, fuzzy::Matcher& matcher,
                                         std::size_t limit) const {
  std::vector<Ranked> ranked;
  if (limit == 0 || pattern.is_blank) return ranked;
  for (std::size_t position = 0; position < files_.size(); ++position) {
    if (auto score = pattern.score(text(position), matcher)) {
      ranked.push_back(Ranked{*score, static_cast<std::uint32_t>(position)});
    }
  }
  // Positions are unique, so no two entries compare equal and the result is the same on each run.
  // For a vault, "b.md" goes before "aa.md" at equal scores, because 4 bytes are fewer than 5.
  auto better = [this](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    if (tie_break_ == TieBreak::ShorterFirst) {
      auto a_length = files_[a.position].length;
      auto b_length = files_[b.position].length;
      if (a_length != b_length) return a_length < b_length;
    }
    return a.position < b.position;
  };
  // Moves the best `limit` entries to the front without ordering them, so that only those need the
  // full sort below. The size check keeps the middle iterator inside the list.
  if (ranked.size() > limit) {
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(limit), ranked.end(), better);
    ranked.resize(limit);
  }
  std::sort(ranked.begin(), ranked.end(), better);
  return ranked;
}

std::vector<FileSearchHit> VaultFileIndex::search(const pattern::FzfPattern& pattern, fuzzy::Matcher& matcher,
                                                  std::size_t limit) const {
  std::vector<FileSearchHit> hits;
  std::vector<std::uint32_t> positions;
  for (const auto& ranked : rank(pattern, matcher, limit)) {
    (void)pattern.indices(text(ranked.position), matcher, positions);
    FileSearchHit hit{std::string(path(ranked.position)), name_offset(ranked.position), ranked.score, {}};
    const auto& file = files_[ranked.position];
    if (file.wide == kAscii) {
      hit.match_indices = positions;
    } else {
      // Each matched character covers the UTF-16 units of its whole cluster.
      const auto& starts = wide_[file.wide].utf16_starts;
      // With a cluster that starts at unit 1 and the next at unit 3, a match on the first adds
      // units 1 and 2. Reading `position + 1` for the last character needs a closing entry in
      // `starts`.
      for (auto position : positions) {
        for (auto unit = starts[position]; unit < starts[position + 1]; ++unit) hit.match_indices.push_back(unit);
      }
    }
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace fennowick_lib::features::file_search::index
