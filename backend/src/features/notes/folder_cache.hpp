#pragma once
// The names and kinds of a folder's children, kept for 30 seconds after they were read so that
// paging through a large folder reads it once. At most 64 folders are kept; the least recently
// used one goes first. Keys are the vault id, ":" and the folder path exactly as sent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fennowick_lib::features::notes::service {

// One kept child of a folder.
struct FolderEntry {
  // The name as text (invalid UTF-8 replaced by U+FFFD).
  std::string name;
  // The name's own bytes, which name the entry on disk.
  std::string raw_name;
  // As the listing reports it: a link is never a directory.
  bool is_dir = false;

  bool operator==(const FolderEntry&) const = default;
};

using FolderListing = std::shared_ptr<const std::vector<FolderEntry>>;

class FolderCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::chrono::seconds kLifetime{30};
  static constexpr std::size_t kCapacity = 64;

  explicit FolderCache(Now now = Clock::now) : now_(std::move(now)) {}

  // Purges what expired, then gives the listing kept under the key, renewing its use.
  std::optional<FolderListing> lookup(const std::string& key);
  // Every invalidation advances it. A reader takes it before reading a folder and hands it to
  // `store`, so a listing read before a change and stored after the change's invalidation is
  // never kept.
  std::uint64_t generation() const;
  // Purges what expired, stores the listing (replacing one under the same key) and evicts the
  // least recently used entries beyond the capacity; nothing when an invalidation came after
  // `read_at` (the listing may miss that change).
  void store(const std::string& key, FolderListing listing, std::uint64_t read_at);
  void invalidate(const std::string& key);
  // Every key of the vault whose folder path is `folder` or lies below it, compared after
  // dropping empty and "." segments; the empty folder drops every key of the vault.
  void invalidate_tree(std::string_view vault_id, std::string_view folder);
  std::size_t size() const;

 private:
  struct Entry {
    FolderListing entries;
    Clock::time_point created_at;
    Clock::time_point last_access;
  };
  void purge_expired_folder_cache(Clock::time_point now);
  void evict_folder_cache_if_needed();

  Now now_;
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> map_;
};

// The process-wide cache.
FolderCache& folder_cache();

std::string folder_cache_key(std::string_view vault_id, std::string_view folder_path);
void invalidate_folder_cache(std::string_view vault_id, std::string_view folder_path);
// The listing of the folder that holds `path`.
void invalidate_folder_parent_cache(std::string_view vault_id, std::string_view path);

}  // namespace fennowick_lib::features::notes::service
