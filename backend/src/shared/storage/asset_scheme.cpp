#include "shared/storage/asset_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "shared/storage/file_descriptor.hpp"
#include "shared/storage/files.hpp"
#include "shared/text/percent.hpp"
#include "shared/text/utf8.hpp"

namespace fennowick_lib::shared::storage {

namespace {

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

// Images first, then what a note may sensibly embed. Page types (HTML, scripts) are left out on
// purpose: they are served as plain bytes, never as something the web view would run.
constexpr MimeEntry kMimeTable[] = {
    {"apng", "image/apng"},  {"avif", "image/avif"},       {"bmp", "image/bmp"},    {"gif", "image/gif"},
    {"ico", "image/x-icon"}, {"jfif", "image/jpeg"},       {"jpeg", "image/jpeg"},  {"jpg", "image/jpeg"},
    {"png", "image/png"},    {"svg", "image/svg+xml"},     {"tif", "image/tiff"},   {"tiff", "image/tiff"},
    {"webp", "image/webp"},  {"aac", "audio/aac"},         {"flac", "audio/flac"},  {"m4a", "audio/mp4"},
    {"mp3", "audio/mpeg"},   {"oga", "audio/ogg"},         {"ogg", "audio/ogg"},    {"opus", "audio/opus"},
    {"wav", "audio/wav"},    {"weba", "audio/webm"},       {"m4v", "video/mp4"},    {"mov", "video/quicktime"},
    {"mp4", "video/mp4"},    {"ogv", "video/ogg"},         {"webm", "video/webm"},  {"pdf", "application/pdf"},
    {"otf", "font/otf"},     {"ttf", "font/ttf"},          {"woff", "font/woff"},   {"woff2", "font/woff2"},
    {"csv", "text/csv"},     {"json", "application/json"}, {"md", "text/markdown"}, {"txt", "text/plain"},
};

constexpr std::string_view kFallbackType = "application/octet-stream";

platform::SchemeResponse status_only(int status) { return platform::SchemeResponse{status, {}, {}}; }

std::string_view strip_all(std::string_view text, std::string_view prefix) {
  while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string decode(std::string_view piece) { return text::to_utf8_lossy(text::percent_decode(piece)); }

// A folder the URL names is served only when it is, canonically, a root the registry holds.
std::optional<std::filesystem::path> known_root(const AssetRoots& roots, const std::string& folder) {
  auto canonical = canonicalize_root(folder);
  if (!canonical) return std::nullopt;
  for (const auto& root : roots.registered_folders()) {
    auto known = canonicalize_root(root.native());
    if (known && *known == *canonical) return std::filesystem::path(*canonical);
  }
  return std::nullopt;
}

// The whole content of a regular file. Opening never waits (a FIFO has no writer to wait for),
// and anything but a regular file, a device such as /dev/zero among them, is refused.
std::optional<platform::ipc::Bytes> read_regular_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  platform::ipc::Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t buffer[65536];
  while (true) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace

std::string_view asset_mime_type(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return kFallbackType;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const auto& entry : kMimeTable) {
    if (entry.extension == extension) return entry.type;
  }
  return kFallbackType;
}

platform::SchemeResponse handle_asset_request(const platform::SchemeRequest& request, const AssetRoots& roots) {
  std::string_view rest = request.uri;
  rest = strip_all(rest, "fennowick-asset://");
  rest = strip_all(rest, "fennowick-asset:");
  while (rest.starts_with('/')) rest.remove_prefix(1);

  auto first = rest.find('/');
  if (first == std::string_view::npos) return status_only(400);
  auto second = rest.find('/', first + 1);
  if (second == std::string_view::npos) return status_only(400);
  std::string_view kind = rest.substr(0, first);
  std::string_view key = rest.substr(first + 1, second - first - 1);
  std::string relative = decode(rest.substr(second + 1));

  std::filesystem::path root;
  if (kind == "vault") {
    auto folder = roots.folder_of(key);
    if (!folder) return status_only(404);
    root = std::move(*folder);
  } else if (kind == "folder") {
    std::string folder = decode(key);
    if (folder.empty() || folder.front() != '/') return status_only(400);
    auto known = known_root(roots, folder);
    if (!known) return status_only(403);
    root = std::move(*known);
  } else {
    return status_only(400);
  }

  auto absolute = roots.resolve_inside(root, relative);
  if (!absolute) return status_only(403);
  auto bytes = read_regular_file(*absolute);
  if (!bytes) return status_only(404);

  platform::SchemeResponse response;
  response.status = 200;
  response.headers.add("Content-Type", std::string(asset_mime_type(*absolute)));
  response.body = std::move(*bytes);
  return response;
}

}  // namespace fennowick_lib::shared::storage
