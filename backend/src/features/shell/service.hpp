#pragma once
// Showing files in the file manager: any item by absolute path, or one of the application's own
// files. The path is checked first, since the file manager reports no missing item.

#include <filesystem>
#include <string>

#include "base/json/read.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::shell::service {

enum class AppFile { Log, Settings };

// Errors: "not an absolute path: {}", "not_found:" and the path, "cannot read {}: {}",
// "cannot reveal {}: {}".
base::Status reveal_path_sync(platform::AppHandle& app, const std::string& path);
// The file itself when it exists, else the folder it would be in.
base::Result<std::filesystem::path> app_file_location(const platform::AppHandle& app, AppFile file);

// Commands, on the blocking pool.
shared::blocking::Deferred<base::Status> reveal_path(platform::AppHandle& app, std::string path);
shared::blocking::Deferred<base::Status> reveal_app_file(platform::AppHandle& app, AppFile file);

}  // namespace fennowick_lib::features::shell::service

namespace fennowick_lib::base::json {

// "log" or "settings".
template <>
struct Reader<features::shell::service::AppFile> {
  static Result<features::shell::service::AppFile> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
