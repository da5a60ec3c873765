/*
 * Recognises an image by testing fixed byte patterns at fixed offsets, then falls back to a text
 * search for SVG; the first match wins.
 */
#include "shared/storage/image_signature.hpp"

#include <algorithm>

namespace fennowick_lib::shared::storage {

std::optional<std::string_view> image_signature_extension(std::string_view bytes) {
  auto at = [&](std::size_t offset, std::string_view magic) {
    // `substr` throws when the offset lies past the end, so short input has to fail the size test
    // first.
    return bytes.size() >= offset && bytes.substr(offset).starts_with(magic);
  };
  if (at(0, "\x89PNG\r\n\x1a\n")) return "png";
  if (at(0, "\xff\xd8\xff")) return "jpg";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return "gif";
  if (at(0, "RIFF") && at(8, "WEBP")) return "webp";
  // The explicit length keeps the NUL byte; as a plain literal, "MM\0*" would shrink to "MM".
  if (at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4))) return "tiff";
  if (at(4, "ftypavif") || at(4, "ftypavis")) return "avif";
  if (at(0, "BM")) return "bmp";
  // An SVG is text: an XML declaration or the element itself, after any BOM and blank space.
  std::string_view text = bytes.substr(0, kImageSignatureBytes);
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  // Blank text gives `npos`, which `min` turns into removing everything.
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
  // An XML declaration alone is not enough: "<svg" must also occur within the first 4096 bytes.
  if ((text.starts_with("<?xml") || text.starts_with("<svg")) && text.find("<svg") != std::string_view::npos) {
    return "svg";
  }
  return std::nullopt;
}

}  // namespace fennowick_lib::shared::storage
