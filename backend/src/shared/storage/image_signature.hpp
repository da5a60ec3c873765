#pragma once
// What a file's first bytes say about the image it holds, whatever its name or MIME type.

#include <cstddef>
#include <optional>
#include <string_view>

namespace fennowick_lib::shared::storage {

// Enough of the head of a file for `image_signature_extension`.
inline constexpr std::size_t kImageSignatureBytes = 4096;

// "png", "jpg", "gif", "webp", "tiff", "avif", "bmp" or "svg" when the bytes begin as such an
// image does (an SVG after any BOM and blank space); nothing otherwise.
std::optional<std::string_view> image_signature_extension(std::string_view head);

}  // namespace fennowick_lib::shared::storage
