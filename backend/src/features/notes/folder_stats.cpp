/*
 * Tallies notes and folders by giving the shared walker a callback that bumps counters held by the
 * caller. A request runs from the deferred command to its sync worker, which turns the vault id
 * into a canonical root, resolves the folder, opens it and walks from that descriptor. A failure
 * at any of these steps returns its error before counting starts.
 */
#include "features/notes/folder_stats.hpp"

#include <functional>

#include "base/storage/file_system.hpp"
#include "features/notes/changes.hpp"
#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/walk.hpp"

namespace fennowick_lib::features::notes::service {

namespace walk = shared::walk;
using base::fail;
using base::Result;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kNotesFolderStatsLog = "fennowick_lib::features::notes::service";

}  // namespace

namespace {

// The returned callback holds a reference to `stats`, so that object must outlive the walk; both
// callers keep it as a local until the walk has returned.
std::function<bool(const walk::WalkEntry&)> counting(FolderStats& stats) {
  return [&stats](const walk::WalkEntry& entry) {
    // Depth 0 is the starting folder, which must not count itself: a folder holding one subfolder
    // with one note in it gives 1 folder and 1 note.
    if (entry.depth == 0) return true;
    if (entry.is_folder()) {
      ++stats.folder_count;
    } else if (walk::markdown_files(entry)) {
      ++stats.note_count;
    }
    return true;
  };
}

}  // namespace

FolderStats folder_stats_at(const std::filesystem::path& folder) {
  FolderStats stats;
  walk::walk_visible_while(folder, counting(stats));
  return stats;
}

FolderStats folder_stats_of(base::storage::FileDescriptor start, const std::filesystem::path& folder) {
  FolderStats stats;
  walk::walk_visible_from(std::move(start), folder, counting(stats));
  return stats;
}

Result<FolderStats> get_folder_stats_sync(platform::AppHandle& app, const std::string& vault_id,
                                          const std::string& folder_path) {
  platform::log::debug(kNotesFolderStatsLog, "Getting folder stats vault_id={} folder_path={}", vault_id, folder_path);
  auto root = workspace::service::vault_path(app, vault_id);
  if (!root) return std::move(root).take_error();
  auto base = canonical_vault_root(*root);
  if (!base) return std::move(base).take_error();
  std::filesystem::path folder = *base;
  // An empty path skips the resolving step and counts the whole vault.
  if (!folder_path.empty()) {
    auto resolved = safe_vault_abs(*root, folder_path);
    if (!resolved) return std::move(resolved).take_error();
    folder = std::move(resolved).value();
  }
  if (!base::storage::is_folder(folder)) return fail("not a directory");
  // Walked from a descriptor reached without following links: a folder swapped for a link after
  // the checks fails the open instead of counting what lies outside.
  auto start = open_vault_folder_for_reading(*base, folder);
  if (!start) return std::move(start).take_error();
  return folder_stats_of(std::move(start).value(), folder);
}

shared::blocking::Deferred<Result<FolderStats>> get_folder_stats(platform::AppHandle& app, std::string vault_id,
                                                                 std::string folder_path) {
  // The strings are moved into the closure because the worker may run after this call has
  // returned; `app` is held by reference and must outlive the task.
  return run_blocking([&app, vault_id = std::move(vault_id), folder_path = std::move(folder_path)] {
    return get_folder_stats_sync(app, vault_id, folder_path);
  });
}

}  // namespace fennowick_lib::features::notes::service
