#pragma once
// The recent-files list of the user account, shared by every window and vault, in
// `recent_files.json` of the application folder. Changes hold `RECENT_FILES_LOCK` from load to
// save; listing takes no lock and sees one whole file or the next.
//
// A file that holds no valid list is never written over: the first command to meet it moves
// it aside to `recent_files.json.invalid-<ms>`, logs that and fails with a text beginning
// "recent_files_moved:" and naming the new place, so the window can tell the user; the list
// starts afresh.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "features/recent_files/store.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::recent_files::service {

using store::RecentFileEntry;
using store::RecentFiles;

inline constexpr std::string_view kRecentFilesFile = "recent_files.json";
inline constexpr std::string_view kMovedPrefix = "recent_files_moved:";

extern std::mutex RECENT_FILES_LOCK;

// The strict reader: one JSON array of entries, white space around it.
base::Result<RecentFiles> parse_recent_files(std::string_view text);
// The file form: pretty-printed, "[]" for an empty list, no line break at the end.
std::string recent_files_text(const RecentFiles& list);

base::Result<RecentFiles> load(const platform::AppHandle& app);
base::Status save(const platform::AppHandle& app, const RecentFiles& list);
using Change = std::function<RecentFiles(RecentFiles)>;
base::Result<RecentFiles> update(const platform::AppHandle& app, const Change& change);

// The commands; the work runs on the blocking pool.
shared::blocking::Deferred<base::Result<RecentFiles>> list_recent_files(platform::AppHandle& app);
shared::blocking::Deferred<base::Result<RecentFiles>> record_recent_file(platform::AppHandle& app,
                                                                         RecentFileEntry entry);
shared::blocking::Deferred<base::Result<RecentFiles>> forget_recent_files(platform::AppHandle& app, std::string prefix);
shared::blocking::Deferred<base::Result<RecentFiles>> rename_recent_files(platform::AppHandle& app,
                                                                          std::string from_prefix,
                                                                          std::string to_prefix);

}  // namespace fennowick_lib::features::recent_files::service
