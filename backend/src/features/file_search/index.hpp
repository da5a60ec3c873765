#pragma once
// A searchable list of paths: the notes of one vault (relative, "/"-separated, in byte order)
// or the paths a caller supplied (in the order given), ranked against a parsed query.
//
// Offsets and positions that leave here are UTF-16 units, the unit in which the page slices its
// text, and a matched character covers its whole grapheme cluster.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "features/file_search/fuzzy/matcher.hpp"
#include "features/file_search/fuzzy/text.hpp"
#include "features/file_search/pattern.hpp"

namespace fennowick_lib::features::file_search::index {

// Written with the keys in this order.
struct FileSearchHit {
  std::string path;
  std::uint32_t name_offset = 0;
  std::uint32_t score = 0;
  std::vector<std::uint32_t> match_indices;

  bool operator==(const FileSearchHit&) const = default;
};
FENNOWICK_JSON_RECORD(FileSearchHit, path, name_offset, score, match_indices)

// Where the file name begins: the UTF-16 length of the path up to and including its last "/".
std::uint32_t name_offset_of(std::string_view path);

// A path and its place in the ranking, before positions are computed.
struct Ranked {
  std::uint32_t score = 0;
  std::uint32_t position = 0;
};

// How equal scores are ordered: by the shorter path, then by the place in the list; or by the
// place in the list alone.
enum class TieBreak { ShorterFirst, GivenOrder };

class VaultFileIndex {
 public:
  // The notes below the folder: regular files named "*.md", ".git" and ".fennowick" skipped,
  // links not followed, unreadable entries skipped. Fails only when the folder itself cannot
  // be read, so that a vault that has gone is never taken for an empty one.
  static base::Result<VaultFileIndex> build(const std::filesystem::path& folder);
  // The paths exactly as given, kept in that order; equal scores keep it too.
  static VaultFileIndex from_paths(const std::vector<std::string>& paths);
  static VaultFileIndex from_paths(const std::vector<std::string_view>& paths, TieBreak tie_break);
  // Vault-relative paths, sorted here.
  static VaultFileIndex from_relative_paths(std::vector<std::string> paths);

  std::size_t size() const { return files_.size(); }
  std::string_view path(std::size_t position) const {
    const auto& file = files_[position];
    return std::string_view(bytes_).substr(file.offset, file.length);
  }
  std::uint32_t name_offset(std::size_t position) const { return files_[position].name_offset; }
  fuzzy::TextView text(std::size_t position) const;
  // The memory the index holds, for the benchmarks.
  std::size_t memory_bytes() const;

  // Every matching path, best first: the higher score, then (for a vault) the shorter path,
  // then the earlier place in the list. At most `limit`; nothing for a blank pattern.
  std::vector<Ranked> rank(const pattern::FzfPattern& pattern, fuzzy::Matcher& matcher, std::size_t limit) const;
  // `rank`, with the matched positions of each kept path.
  std::vector<FileSearchHit> search(const pattern::FzfPattern& pattern, fuzzy::Matcher& matcher,
                                    std::size_t limit) const;

 private:
  static constexpr std::uint32_t kAscii = UINT32_MAX;
  struct Entry {
    std::size_t offset;
    std::uint32_t length;
    std::uint32_t name_offset;
    // The path's characters in `wide_`, or `kAscii`.
    std::uint32_t wide;
  };
  template <class Paths>
  static VaultFileIndex of_paths(const Paths& paths, TieBreak tie_break);
  void add(std::string_view path);

  std::string bytes_;
  std::vector<Entry> files_;
  std::vector<fuzzy::WideText> wide_;
  TieBreak tie_break_ = TieBreak::ShorterFirst;
};

}  // namespace fennowick_lib::features::file_search::index
