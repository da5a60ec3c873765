#pragma once
// The `fennowick-asset` URL scheme through which pages load the images (and other files) of
// vaults and single files:
//   fennowick-asset://vault/<root id>/<percent-encoded relative path>
//   fennowick-asset://folder/<percent-encoded absolute folder>/<percent-encoded relative path>
// Only regular files inside a root the program knows are served; notes carry raw HTML, so a
// hostile note must not reach anything else through it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/storage/file_descriptor.hpp"
#include "platform/application.hpp"

namespace fennowick_lib::shared::storage {

struct OpenedAsset {
  std::filesystem::path path;
  base::storage::FileDescriptor file;
};

// What the handler needs to know of roots and paths, handed in by the layer that owns them.
struct AssetRoots {
  // The folder of a root id, or nothing for an id no registry knows.
  std::function<std::optional<std::filesystem::path>(std::string_view root_id)> folder_of;
  // Every root folder the program has registered.
  std::function<std::vector<std::filesystem::path>()> registered_folders;
  // A relative path inside a root opened for reading (without waiting), with the path it
  // resolved to; nothing when the path is refused, a descriptor that is not valid when the file
  // cannot be opened.
  std::function<std::optional<OpenedAsset>(const std::filesystem::path& root, std::string_view relative)> open_inside;
};

// An image file (by its type, or its first bytes) above this size is not served: the page decodes a picture on its
// own thread and answers nothing meanwhile, about a quarter of a second per MB on a busy
// machine. Photos and screenshots stay well below it.
inline constexpr std::uint64_t kInlineImageLimit = 32u << 20;

// The regular file an asset URL names, open, with its size; or the status that refuses it: 400
// for a URL of neither form, 403 for a refused path or an unknown or unresolvable folder, 404
// for an unknown root id or a file that cannot be read as a regular file. Opens the file on the
// calling thread.
struct AssetFile {
  std::filesystem::path path;
  std::shared_ptr<const base::storage::FileDescriptor> file;
  std::uint64_t size = 0;
};
std::variant<int, AssetFile> open_asset(std::string_view uri, const AssetRoots& roots);

// 200 with the file; 206 with the part a "Range" header asks for, 416 when that lies beyond the
// file; 400 for a URL of neither form; 403 for a refused path or an unknown or unresolvable
// folder; 404 for an unknown root id or a file that cannot be read as a regular file; 413 for
// an image above `kInlineImageLimit`. The file
// is answered open, as a body to stream (`SchemeResponse::file`), never read here. Opens the
// file on the calling thread: never call it on the main thread.
platform::SchemeResponse handle_asset_request(const platform::SchemeRequest& request, const AssetRoots& roots);

// The one range of a "Range" header ("bytes=a-b", "bytes=a-", "bytes=-n") in a file of `size`
// bytes. Whole: no range to answer (a malformed header, another unit or several ranges, which
// the whole file answers as well); Unsatisfiable: a range that starts beyond the file.
struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};
ByteRange parse_byte_range(std::string_view header, std::uint64_t size);

// By extension, letter case ignored; "application/octet-stream" for anything not in the table.
std::string_view asset_mime_type(const std::filesystem::path& path);

}  // namespace fennowick_lib::shared::storage
