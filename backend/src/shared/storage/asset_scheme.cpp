/*
 * Answers the web view's requests for files under registered roots. handle_asset_request has
 * open_asset turn the URI into an open regular file or a refusal status, turns away oversized
 * images, then reads the Range header and builds a whole, partial or unsatisfiable answer. Once
 * the file is open, its size, signature check and body all come from the same descriptor; the path
 * then serves only to choose the content type.
 */
#include "shared/storage/asset_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/storage/file_descriptor.hpp"
#include "base/text/percent.hpp"
#include "base/text/utf8.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/image_signature.hpp"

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

// Removes the prefix as often as it repeats. The test for an empty prefix matters because every
// text starts with an empty one, and the loop would not end.
std::string_view strip_all(std::string_view text, std::string_view prefix) {
  while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string decode(std::string_view piece) { return base::text::to_utf8_lossy(base::text::percent_decode(piece)); }

// A folder the URL names is served only when it is, canonically, a root the registry holds.
std::optional<std::filesystem::path> known_root(const AssetRoots& roots, const std::string& folder) {
  auto canonical = canonicalize_root(folder);
  if (!canonical) return std::nullopt;
  // The registered folders are canonicalised as well, so the comparison is between two canonical
  // paths; one that cannot be canonicalised is passed over and the search goes on.
  for (const auto& root : roots.registered_folders()) {
    auto known = canonicalize_root(root.native());
    if (known && *known == *canonical) return std::filesystem::path(*canonical);
  }
  return std::nullopt;
}

// A regular file, open. Anything but a regular file, a device such as /dev/zero among them, is
// refused.
std::optional<std::pair<std::shared_ptr<const base::storage::FileDescriptor>, std::uint64_t>> regular_file(
    base::storage::FileDescriptor opened) {
  auto file = std::make_shared<base::storage::FileDescriptor>(std::move(opened));
  if (!file->valid()) return std::nullopt;
  // Asking the descriptor, not the path, ties the type and size to the file that will be served,
  // even if the path is replaced meanwhile.
  struct stat status {};
  if (::fstat(file->get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return std::make_pair(std::shared_ptr<const base::storage::FileDescriptor>(std::move(file)),
                        static_cast<std::uint64_t>(status.st_size));
}

// An image by its type or, whatever its name, by its first bytes: a note's own HTML may name
// a picture under any name.
bool is_image(const base::storage::FileDescriptor& file, const std::filesystem::path& path) {
  if (asset_mime_type(path).starts_with("image/")) return true;
  char head[kImageSignatureBytes];
  // pread leaves the descriptor's file position alone, and a file shorter than the buffer is
  // judged by the bytes it has.
  ssize_t got = ::pread(file.get(), head, sizeof head, 0);
  return got > 0 && image_signature_extension(std::string_view(head, static_cast<std::size_t>(got))).has_value();
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
  // 18446744073709551615, so the sum below cannot overflow.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// A header that is malformed or in another unit gives the default range, which the caller answers
// with the whole file. Only a well-formed range that selects no byte of the file is unsatisfiable.
// In a part, first and last are both inclusive.
ByteRange parse_byte_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return ByteRange{};
  std::string_view spec = trim(header.substr(kUnit.size()));
  // Several ranges would need a multipart answer: the whole file answers them as well.
  if (spec.find(',') != std::string_view::npos) return ByteRange{};
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return ByteRange{};
  std::string_view first_text = trim(spec.substr(0, dash));
  std::string_view last_text = trim(spec.substr(dash + 1));
  ByteRange range;
  if (first_text.empty()) {
    // The last n bytes.
    auto suffix = decimal(last_text);
    if (!suffix) return ByteRange{};
    if (*suffix == 0 || size == 0) return ByteRange{ByteRange::Kind::Unsatisfiable};
    range.kind = ByteRange::Kind::Part;
    // With size 1000, "bytes=-200" gives 800 to 999; a suffix of 1000 or more starts at 0, where
    // the subtraction could wrap.
    range.first = *suffix >= size ? 0 : size - *suffix;
    range.last = size - 1;
    return range;
  }
  auto first = decimal(first_text);
  if (!first) return ByteRange{};
  std::optional<std::uint64_t> last;
  if (!last_text.empty()) {
    last = decimal(last_text);
    if (!last || *last < *first) return ByteRange{};
  }
  // This also catches an empty file, since first is at least 0, so size - 1 below cannot wrap.
  if (*first >= size) return ByteRange{ByteRange::Kind::Unsatisfiable};
  range.kind = ByteRange::Kind::Part;
  range.first = *first;
  // With size 1000, "bytes=900-" and "bytes=900-5000" both end at 999.
  range.last = last && *last < size ? *last : size - 1;
  return range;
}

std::string_view asset_mime_type(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  auto dot = name.rfind('.');
  // A name whose only dot leads it, such as ".png", has no extension; "a.b.PNG" is looked up as
  // "png".
  if (dot == std::string::npos || dot == 0) return kFallbackType;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const auto& entry : kMimeTable) {
    if (entry.extension == extension) return entry.type;
  }
  return kFallbackType;
}

std::variant<int, AssetFile> open_asset(std::string_view uri, const AssetRoots& roots) {
  std::string_view rest = uri;
  rest = strip_all(rest, "fennowick-asset://");
  rest = strip_all(rest, "fennowick-asset:");
  while (rest.starts_with('/')) rest.remove_prefix(1);

  auto first = rest.find('/');
  if (first == std::string_view::npos) return 400;
  auto second = rest.find('/', first + 1);
  if (second == std::string_view::npos) return 400;
  std::string_view kind = rest.substr(0, first);
  // The split comes before the decoding, so a folder's own slashes must arrive encoded:
  // "folder/%2Fhome%2Fnotes/a%20b.png" gives the key "%2Fhome%2Fnotes", decoded further down, and
  // the relative path "a b.png". A vault key is looked up as it stands.
  std::string_view key = rest.substr(first + 1, second - first - 1);
  std::string relative = decode(rest.substr(second + 1));

  std::filesystem::path root;
  if (kind == "vault") {
    auto folder = roots.folder_of(key);
    if (!folder) return 404;
    root = std::move(*folder);
  } else if (kind == "folder") {
    std::string folder = decode(key);
    if (folder.empty() || folder.front() != '/') return 400;
    auto known = known_root(roots, folder);
    if (!known) return 403;
    root = std::move(*known);
  } else {
    return 400;
  }

  // Both kinds of root meet here: the relative path comes from the URI, so the file is opened
  // through the registry and not by joining paths.
  auto asset = roots.open_inside(root, relative);
  if (!asset) return 403;
  auto opened = regular_file(std::move(asset->file));
  if (!opened) return 404;
  return AssetFile{std::move(asset->path), std::move(opened->first), opened->second};
}

platform::SchemeResponse handle_asset_request(const platform::SchemeRequest& request, const AssetRoots& roots) {
  auto found = open_asset(request.uri, roots);
  if (const int* refusal = std::get_if<int>(&found)) return status_only(*refusal);
  // These names refer into found, so moving file into the response below empties the one held
  // there; nothing may use it afterwards.
  auto& [path, file, size] = std::get<AssetFile>(found);
  // The page would spend seconds of its own time decoding such a picture, answering nothing
  // meanwhile: it gets the refusal instead, and shows the picture's error state.
  if (size > kInlineImageLimit && is_image(*file, path)) return status_only(413);

  platform::SchemeResponse response;
  ByteRange range;
  // The header is read only after the size check above, so a request for a small part of an
  // oversized picture is refused as well. Without the header the range keeps its default and the
  // whole file is sent.
  if (auto header = request.headers.get("Range")) range = parse_byte_range(*header, size);
  // This answer leaves before the type is added and carries no body; its Content-Range tells the
  // page the actual size.
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    response.status = 416;
    response.headers.add("Content-Range", "bytes */" + std::to_string(size));
    return response;
  }
  response.headers.add("Content-Type", std::string(asset_mime_type(path)));
  response.headers.add("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::Part) {
    response.status = 206;
    response.headers.add("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                              "/" + std::to_string(size));
    // The last byte is inclusive, hence the added 1: 800 to 999 is 200 bytes.
    response.file = platform::SchemeFileBody{std::move(file), range.first, range.last - range.first + 1};
  } else {
    response.status = 200;
    response.file = platform::SchemeFileBody{std::move(file), 0, size};
  }
  return response;
}

}  // namespace fennowick_lib::shared::storage
