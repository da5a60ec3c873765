/*
 * Keeps folder listings in a map guarded by one mutex, with expiry and eviction done inside
 * lookups and stores rather than by a timer. Each invalidation also advances a counter, which lets
 * `store` turn away a listing whose read began before a change. The free functions at the end
 * build the keys and act on the shared instance.
 */
#include "features/notes/folder_cache.hpp"

#include "features/notes/service.hpp"

namespace fennowick_lib::features::notes::service {

namespace {

// The segments that name a place, joined with "/": "a//b/./c/" gives "a/b/c".
std::string plain_folder_text(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  // `<=` admits the empty segment after a trailing "/", which is then dropped. ".." is kept as it
  // stands.
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::optional<FolderListing> FolderCache::lookup(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto now = now_();
  purge_expired_folder_cache(now);
  auto found = map_.find(key);
  if (found == map_.end()) return std::nullopt;
  // Renews the entry's rank for eviction only; its lifetime still runs from `created_at`.
  found->second.last_access = now;
  return found->second.entries;
}

std::uint64_t FolderCache::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void FolderCache::store(const std::string& key, FolderListing listing, std::uint64_t read_at) {
  std::lock_guard lock(mutex_);
  // The counter covers the whole cache, so invalidating another folder also discards this listing,
  // at the cost of one more read.
  if (read_at != generation_) return;
  auto now = now_();
  purge_expired_folder_cache(now);
  map_.insert_or_assign(key, Entry{std::move(listing), now, now});
  evict_folder_cache_if_needed();
}

void FolderCache::invalidate(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Advanced even when the key is not kept, as a reader may be scanning that folder right now.
  ++generation_;
  map_.erase(key);
}

void FolderCache::invalidate_tree(std::string_view vault_id, std::string_view folder) {
  std::string prefix = std::string(vault_id) + ":";
  std::string base = plain_folder_text(folder);
  std::lock_guard lock(mutex_);
  ++generation_;
  std::erase_if(map_, [&](const auto& item) {
    const std::string& key = item.first;
    if (!key.starts_with(prefix)) return false;
    if (base.empty()) return true;
    // Keys hold paths as sent, so "a//b" and "a/b" are separate entries; both must be normalised
    // to match.
    return is_descendant_path(plain_folder_text(std::string_view(key).substr(prefix.size())), base);
  });
}

std::size_t FolderCache::size() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

// Callers hold `mutex_`. An entry aged exactly 30 seconds is expired.
void FolderCache::purge_expired_folder_cache(Clock::time_point now) {
  std::erase_if(map_, [&](const auto& item) { return now - item.second.created_at >= kLifetime; });
}

void FolderCache::evict_folder_cache_if_needed() {
  // Stores add one entry at a time, so a single scan for the oldest suffices.
  while (map_.size() > kCapacity) {
    auto oldest = map_.begin();
    for (auto it = map_.begin(); it != map_.end(); ++it) {
      if (it->second.last_access < oldest->second.last_access) oldest = it;
    }
    map_.erase(oldest);
  }
}

FolderCache& folder_cache() {
  // Never destroyed: blocking workers may still list folders while the process exits.
  static FolderCache* cache = new FolderCache();
  return *cache;
}

std::string folder_cache_key(std::string_view vault_id, std::string_view folder_path) {
  std::string key(vault_id);
  key += ':';
  key += folder_path;
  return key;
}

void invalidate_folder_cache(std::string_view vault_id, std::string_view folder_path) {
  folder_cache().invalidate(folder_cache_key(vault_id, folder_path));
}

// "a/b/c.md" drops the listing of "a/b"; "c.md" drops that of the vault's root, whose path is
// empty.
void invalidate_folder_parent_cache(std::string_view vault_id, std::string_view path) {
  auto slash = path.rfind('/');
  invalidate_folder_cache(vault_id, slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

}  // namespace fennowick_lib::features::notes::service
