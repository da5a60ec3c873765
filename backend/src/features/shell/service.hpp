#pragma once
// Showing files in the file manager: any item by absolute path, or one of the application's own
// files. The path is checked first, since the file manager reports no missing item.

#include <filesystem>
#include <string>

#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/json/read.hpp"
#include "shared/result.hpp"

namespace fennowick_lib::features::shell::service {

enum class AppFile { Log, Settings };

// Errors: "not an absolute path: {}", "not_found:" and the path, "cannot read {}: {}",
// "cannot reveal {}: {}".
shared::Status reveal_path_sync(platform::AppHandle& app, const std::string& path);
// The file itself when it exists, else the folder it would be in.
shared::Result<std::filesystem::path> app_file_location(const platform::AppHandle& app, AppFile file);

// Commands, on the blocking pool.
shared::blocking::Deferred<shared::Status> reveal_path(platform::AppHandle& app, std::string path);
shared::blocking::Deferred<shared::Status> reveal_app_file(platform::AppHandle& app, AppFile file);

}  // namespace fennowick_lib::features::shell::service

namespace fennowick_lib::shared::json {

// "log" or "settings".
template <>
struct Reader<features::shell::service::AppFile> {
  static Result<features::shell::service::AppFile> read(const Json& value);
};

}  // namespace fennowick_lib::shared::json
