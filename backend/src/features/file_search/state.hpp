#pragma once
// The file indexes of the process: one slot per vault id with the vault's cached index and a
// generation that every invalidation advances, and the one matcher every search ranks with.
//
// A search looks the index up under the read lock, builds a missing one with no lock held and
// stores it under the write lock only when no invalidation arrived meanwhile; the matcher has a
// lock of its own, held while one search ranks. No code holds both locks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "features/file_search/fuzzy/matcher.hpp"
#include "features/file_search/index.hpp"

namespace fennowick_lib::features::file_search {

using index::FileSearchHit;
using index::VaultFileIndex;

// However many a caller asks for.
inline constexpr std::size_t kMaxResults = 200;

struct IndexSlot {
  std::uint64_t generation = 0;
  // A search keeps its own reference: an index dropped meanwhile serves it to the end.
  std::shared_ptr<const VaultFileIndex> index;
};

class FileSearchIndexes {
 public:
  using Builder = std::function<base::Result<VaultFileIndex>(const std::filesystem::path&)>;
  explicit FileSearchIndexes(Builder builder = VaultFileIndex::build);

  // The cached index of the vault (built first when there is none), ranked against the query.
  // A blank query still builds and caches the index: the palette warms it up that way.
  base::Result<std::vector<FileSearchHit>> search(std::string_view vault_id, const std::filesystem::path& folder,
                                                  std::string_view query, std::uint64_t limit);
  // The paths as given, nothing cached.
  base::Result<std::vector<FileSearchHit>> search_supplied_paths(const std::vector<std::string>& paths,
                                                                 std::string_view query, std::uint64_t limit);
  base::Result<std::vector<FileSearchHit>> rank(const VaultFileIndex& index, std::string_view query,
                                                std::uint64_t limit);

  // Drops the vault's index and advances its generation.
  void invalidate(std::string_view vault_id);

  // The slot as it stands (nothing for a vault never searched or invalidated).
  std::optional<IndexSlot> slot(std::string_view vault_id) const;

 private:
  Builder builder_;
  mutable std::shared_mutex table_lock_;
  std::map<std::string, IndexSlot, std::less<>> slots_;
  std::mutex matcher_lock_;
  fuzzy::Matcher matcher_;
};

// The managed state the search commands receive.
struct FileSearchState {
  std::shared_ptr<FileSearchIndexes> indexes = std::make_shared<FileSearchIndexes>();

  void invalidate(std::string_view vault_id) { indexes->invalidate(vault_id); }
};

}  // namespace fennowick_lib::features::file_search
