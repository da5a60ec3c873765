/*
 * Caches one index per vault and runs queries on it. A search takes the cached index or builds one
 * without holding the table lock, and a generation count per vault tells it whether the vault was
 * invalidated meanwhile. The table lock guards the slots, and a separate lock guards the one
 * matcher that all searches share.
 */
#include "features/file_search/state.hpp"

#include <algorithm>
#include <utility>

#include "features/file_search/pattern.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::features::file_search {

namespace {

constexpr std::string_view kFileSearchStateLog = "fennowick_lib::features::file_search::service";

}  // namespace

FileSearchIndexes::FileSearchIndexes(Builder builder) : builder_(std::move(builder)) {}

base::Result<std::vector<FileSearchHit>> FileSearchIndexes::search(std::string_view vault_id,
                                                                   const std::filesystem::path& folder,
                                                                   std::string_view query, std::uint64_t limit) {
  std::shared_ptr<const VaultFileIndex> index;
  std::uint64_t generation = 0;
  {
    std::shared_lock lock(table_lock_);
    auto found = slots_.find(vault_id);
    if (found != slots_.end()) {
      // The shared pointer keeps this index alive for the search even if it is invalidated after
      // the lock is released.
      index = found->second.index;
      generation = found->second.generation;
    }
  }
  if (!index) {
    auto built = builder_(folder);
    if (!built) {
      platform::log::warn(kFileSearchStateLog, "File index for {} not built: {}", vault_id, built.error());
      // Nothing is stored on failure, so the next search tries to build again.
      return std::vector<FileSearchHit>{};
    }
    auto fresh = std::make_shared<const VaultFileIndex>(std::move(built).value());
    bool stored = false;
    {
      std::unique_lock lock(table_lock_);
      auto& slot = slots_.try_emplace(std::string(vault_id)).first->second;
      // If an invalidation came in during the build, the count has moved on and the index may miss
      // the change. It then serves this search only. A vault without a slot was read as generation
      // 0, so a new slot has to start there too.
      if (slot.generation == generation) {
        slot.index = fresh;
        stored = true;
      }
    }
    if (!stored)
      platform::log::debug(kFileSearchStateLog, "File index for {} was stale on arrival; not cached", vault_id);
    index = std::move(fresh);
  }
  return rank(*index, query, limit);
}

base::Result<std::vector<FileSearchHit>> FileSearchIndexes::search_supplied_paths(const std::vector<std::string>& paths,
                                                                                  std::string_view query,
                                                                                  std::uint64_t limit) {
  return rank(VaultFileIndex::from_paths(paths), query, limit);
}

base::Result<std::vector<FileSearchHit>> FileSearchIndexes::rank(const VaultFileIndex& index, std::string_view query,
                                                                 std::uint64_t limit) {
  auto pattern = pattern::FzfPattern::parse(query);
  if (pattern.is_blank) return std::vector<FileSearchHit>{};
  // Searches take turns from here on; the query is parsed before the wait.
  std::lock_guard lock(matcher_lock_);
  // The cap is applied in 64 bits, so a huge limit is cut down before the cast could truncate it.
  return index.search(pattern, matcher_, static_cast<std::size_t>(std::min<std::uint64_t>(limit, kMaxResults)));
}

void FileSearchIndexes::invalidate(std::string_view vault_id) {
  // Freed after the lock is released: a large index takes a while to free.
  std::shared_ptr<const VaultFileIndex> dropped;
  // Declared after `dropped`, so it is destroyed first and the lock is gone when the index is
  // freed.
  std::unique_lock lock(table_lock_);
  // An unknown vault gets a slot as well: the raised count is what stops a first build already
  // under way from being cached.
  auto& slot = slots_.try_emplace(std::string(vault_id)).first->second;
  ++slot.generation;
  dropped = std::move(slot.index);
}

std::optional<IndexSlot> FileSearchIndexes::slot(std::string_view vault_id) const {
  std::shared_lock lock(table_lock_);
  auto found = slots_.find(vault_id);
  if (found == slots_.end()) return std::nullopt;
  return found->second;
}

}  // namespace fennowick_lib::features::file_search
