#pragma once
// The `fennowick-asset` URL scheme through which pages load the images (and other files) of
// vaults and single files:
//   fennowick-asset://vault/<root id>/<percent-encoded relative path>
//   fennowick-asset://folder/<percent-encoded absolute folder>/<percent-encoded relative path>
// Only regular files inside a root the program knows are served; notes carry raw HTML, so a
// hostile note must not reach anything else through it.

#include <filesystem>
#include <string_view>

#include "platform/app_handle.hpp"
#include "platform/application.hpp"

namespace fennowick_lib::shared::storage {

// 200 with the file; 400 for a URL of neither form; 403 for a refused path or an unknown or
// unresolvable folder; 404 for an unknown root id or a file that cannot be read as a regular
// file. Reads the file on the calling thread: never call it on the main thread.
platform::SchemeResponse handle_asset_request(platform::AppHandle& app, const platform::SchemeRequest& request);

// By extension, letter case ignored; "application/octet-stream" for anything not in the table.
std::string_view asset_mime_type(const std::filesystem::path& path);

}  // namespace fennowick_lib::shared::storage
