/*
 * Reads, changes and rewrites the stored list of recent files. Each change command runs on the
 * blocking pool and hands a pure function from the store to update, which holds the mutex while it
 * loads the list, applies the function and saves. Listing reads first without the mutex and takes
 * it only when the bytes do not parse. Both routes treat an invalid file alike: it is moved aside
 * and the call fails, so a later call can start from an empty list.
 */
#include "features/recent_files/service.hpp"

#include <utility>

#include "base/json/parse.hpp"
#include "base/storage/atomic_write.hpp"
#include "base/storage/store_file.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/move_aside.hpp"

namespace fennowick_lib::features::recent_files::service {

namespace storage = shared::storage;
using base::Result;
using base::Status;
using base::json::Json;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kRecentFilesServiceLog = "fennowick_lib::features::recent_files::service";

// What the file held: a list, or the parser's refusal of its bytes.
struct LoadedRecentFiles {
  // Empty whenever `invalid` is set, so `invalid` has to be tested before an empty list is
  // believed.
  RecentFiles list;
  std::optional<std::string> invalid;
};

Result<std::filesystem::path> recent_files_path(const platform::AppHandle& app) {
  return storage::app_config_file(app, kRecentFilesFile);
}

Result<LoadedRecentFiles> read_list(const std::filesystem::path& path) {
  auto bytes = base::storage::read_store_file(path, base::storage::kStoreSizeLimit);
  if (!bytes) {
    platform::log::error(kRecentFilesServiceLog, "Reading the recent files failed: {}", bytes.error());
    return std::move(bytes).take_error();
  }
  // Nothing stored yet counts as an empty list, not as an error.
  if (!bytes->has_value()) return LoadedRecentFiles{};
  auto list = parse_recent_files(**bytes);
  // A parse failure travels as a value and not as an error, because only a file that was read and
  // then refused may be moved aside; a failed read leaves the file where it is.
  if (!list) return LoadedRecentFiles{{}, std::move(list).error()};
  return LoadedRecentFiles{std::move(list).value(), std::nullopt};
}

// The list of a file read under the lock; an invalid file is moved aside and reported.
Result<RecentFiles> load_locked(const std::filesystem::path& path) {
  // The caller already holds RECENT_FILES_LOCK. A std::mutex is not recursive, so this function
  // must not lock it again.
  auto loaded = read_list(path);
  if (!loaded) return std::move(loaded).take_error();
  if (!loaded->invalid) return std::move(loaded->list);
  auto moved = storage::move_aside(path);
  if (!moved) {
    platform::log::error(kRecentFilesServiceLog,
                         "Recent files file was unreadable and could not be moved aside: {}: {}", *loaded->invalid,
                         moved.error());
    // The invalid file is still in its place here. Returning an empty list instead of the error
    // would let update save over it.
    return std::move(moved).take_error();
  }
  platform::log::warn(kRecentFilesServiceLog,
                      "Recent files file was unreadable; moved it to {} and started a fresh list: {}", moved->string(),
                      *loaded->invalid);
  // A successful move still fails the command, so the change that was asked for is not applied and
  // has to be sent again.
  return base::fail(std::string(kMovedPrefix) + moved->string());
}

}  // namespace

std::mutex RECENT_FILES_LOCK;

Result<RecentFiles> parse_recent_files(std::string_view text) { return base::json::parse_as<RecentFiles>(text); }

std::string recent_files_text(const RecentFiles& list) {
  if (list.empty()) return "[]";
  return base::json::dump_pretty(Json(list));
}

Result<RecentFiles> load(const platform::AppHandle& app) {
  auto path = recent_files_path(app);
  if (!path) return std::move(path).take_error();
  auto loaded = read_list(*path);
  if (!loaded) return std::move(loaded).take_error();
  if (!loaded->invalid) return std::move(loaded->list);
  // Moved aside only under the lock, and only while it is still the invalid file: a change
  // may have replaced it meanwhile.
  std::lock_guard lock(RECENT_FILES_LOCK);
  // The file is read afresh, so if another call has moved it aside meanwhile, this returns an
  // empty list without an error.
  return load_locked(*path);
}

// Takes no lock of its own. A caller other than update has to hold RECENT_FILES_LOCK from its load
// onwards, or it could overwrite a change made in between.
Status save(const platform::AppHandle& app, const RecentFiles& list) {
  auto path = recent_files_path(app);
  if (!path) return std::move(path).take_error();
  auto written = base::storage::write_store_file(*path, recent_files_text(list), base::storage::kStoreSizeLimit);
  if (!written) platform::log::error(kRecentFilesServiceLog, "Saving the recent files failed: {}", written.error());
  return written;
}

// `change` runs with the lock held, so it must not call back into update.
Result<RecentFiles> update(const platform::AppHandle& app, const Change& change) {
  std::lock_guard lock(RECENT_FILES_LOCK);
  auto path = recent_files_path(app);
  if (!path) return std::move(path).take_error();
  auto list = load_locked(*path);
  if (!list) return list;
  RecentFiles changed = change(std::move(list).value());
  auto saved = save(app, changed);
  if (!saved) return std::move(saved).take_error();
  return changed;
}

shared::blocking::Deferred<Result<RecentFiles>> list_recent_files(platform::AppHandle& app) {
  return run_blocking([&app] { return load(app); });
}

shared::blocking::Deferred<Result<RecentFiles>> record_recent_file(platform::AppHandle& app, RecentFileEntry entry) {
  platform::log::debug(kRecentFilesServiceLog, "Recording recent file path={}", entry.path);
  // The entry is moved into the outer task, which may run after this function has returned. The
  // inner lambda can borrow it, since update calls it before returning. `app` is held by reference
  // and must outlive the task.
  return run_blocking([&app, entry = std::move(entry)] {
    return update(app, [&entry](RecentFiles list) { return store::record(std::move(list), entry); });
  });
}

shared::blocking::Deferred<Result<RecentFiles>> forget_recent_files(platform::AppHandle& app, std::string prefix) {
  platform::log::debug(kRecentFilesServiceLog, "Forgetting recent files prefix={}", prefix);
  return run_blocking([&app, prefix = std::move(prefix)] {
    return update(app, [&prefix](RecentFiles list) { return store::forget(std::move(list), prefix); });
  });
}

shared::blocking::Deferred<Result<RecentFiles>> rename_recent_files(platform::AppHandle& app, std::string from_prefix,
                                                                    std::string to_prefix) {
  platform::log::debug(kRecentFilesServiceLog, "Renaming recent files from={} to={}", from_prefix, to_prefix);
  return run_blocking([&app, from = std::move(from_prefix), to = std::move(to_prefix)] {
    return update(app, [&](RecentFiles list) { return store::rename(std::move(list), from, to); });
  });
}

}  // namespace fennowick_lib::features::recent_files::service
