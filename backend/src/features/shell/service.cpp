/*
 * Checks a path and asks the file manager to show it. Both commands end in reveal_path_sync on the
 * blocking pool; the one for the application's own files first picks a location with
 * app_file_location, which falls back to the enclosing folder.
 */
#include "features/shell/service.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/storage/io_error.hpp"
#include "features/settings/service.hpp"

namespace fennowick_lib::features::shell::service {

base::Status reveal_path_sync(platform::AppHandle& app, const std::string& path) {
  std::filesystem::path item(path);
  // A relative path would otherwise be looked up from the process's working directory.
  if (path.empty() || !item.is_absolute()) return base::fail(fmt::format("not an absolute path: {}", path));
  struct stat status;
  // lstat does not follow a final symbolic link, so a link whose target is gone still counts as an
  // item to show.
  if (::lstat(path.c_str(), &status) != 0) {
    // errno is saved at once, before a later call can overwrite it.
    int error = errno;
    // ENOTDIR means that a parent in the path is not a folder, as in /a/file.txt/b, so the item
    // cannot exist either.
    if (error == ENOENT || error == ENOTDIR) return base::fail("not_found:" + path);
    return base::fail(fmt::format("cannot read {}: {}", path, base::storage::io_error_text(error)));
  }
  if (auto shown = app.show_in_file_manager(item); !shown) {
    return base::fail(fmt::format("cannot reveal {}: {}", path, shown.error()));
  }
  return {};
}

base::Result<std::filesystem::path> app_file_location(const platform::AppHandle& app, AppFile file) {
  std::filesystem::path location;
  if (file == AppFile::Settings) {
    auto settings = settings::service::settings_path(app);
    if (!settings) return std::move(settings).take_error();
    location = std::move(settings).value();
  } else {
    location = app.app_log_dir() / "Fennowick.log";
  }
  std::error_code error;
  // The link itself is tested, as in reveal_path_sync. The error code keeps this call from
  // throwing, and a failed query counts as absent and leads to the folder.
  if (std::filesystem::exists(std::filesystem::symlink_status(location, error))) return location;
  // A log not written yet, or settings never saved: the folder it would be in.
  return location.has_parent_path() ? location.parent_path() : location;
}

shared::blocking::Deferred<base::Status> reveal_path(platform::AppHandle& app, std::string path) {
  return shared::blocking::run_blocking([&app, path = std::move(path)] { return reveal_path_sync(app, path); });
}

shared::blocking::Deferred<base::Status> reveal_app_file(platform::AppHandle& app, AppFile file) {
  return shared::blocking::run_blocking([&app, file]() -> base::Status {
    auto location = app_file_location(app, file);
    if (!location) return std::move(location).take_error();
    // The fallback folder is checked again here; if it is missing too, the answer is "not_found:"
    // with the folder's path.
    return reveal_path_sync(app, location->string());
  });
}

}  // namespace fennowick_lib::features::shell::service

namespace fennowick_lib::base::json {

Result<features::shell::service::AppFile> Reader<features::shell::service::AppFile>::read(const Json& value) {
  using features::shell::service::AppFile;
  return read_enum<AppFile>(value, {{"log", AppFile::Log}, {"settings", AppFile::Settings}});
}

}  // namespace fennowick_lib::base::json
