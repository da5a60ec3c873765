/*
 * Judges from the bytes alone whether an image was cut off, choosing a test by the exact MIME
 * string: a fixed tail for PNG, JPEG and GIF, a length field for WebP and BMP. Nothing is decoded,
 * so damage before the tail goes unnoticed.
 */
#include "platform/image_ends.hpp"

#include <array>
#include <cstring>

namespace fennowick_lib::platform {

namespace {

// The caller must ensure at + 4 bytes exist. The 64-bit result keeps the later + 8 from wrapping:
// a stored 292 needs a WebP of exactly 300 bytes.
std::uint64_t little_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint64_t>(bytes[at]) | static_cast<std::uint64_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint64_t>(bytes[at + 2]) << 16 | static_cast<std::uint64_t>(bytes[at + 3]) << 24;
}

bool has_tail(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> tail) {
  return bytes.size() >= tail.size() &&
         std::memcmp(bytes.data() + bytes.size() - tail.size(), tail.data(), tail.size()) == 0;
}

}  // namespace

bool image_arrived_whole(std::string_view mime_type, std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> kPngEnd{0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  static constexpr std::array<std::uint8_t, 2> kJpegEnd{0xff, 0xd9};
  static constexpr std::array<std::uint8_t, 1> kGifEnd{0x3b};
  if (mime_type == "image/png") return has_tail(bytes, kPngEnd);
  if (mime_type == "image/jpeg") return has_tail(bytes, kJpegEnd);
  if (mime_type == "image/gif") return has_tail(bytes, kGifEnd);
  // RIFF: the size after the first eight bytes; a BMP's header holds the whole file's size.
  if (mime_type == "image/webp") return bytes.size() >= 12 && little_endian_32(bytes, 4) + 8 == bytes.size();
  // Bytes 2 to 5 hold the size, hence the minimum of 6; extra bytes after the image are accepted.
  if (mime_type == "image/bmp") return bytes.size() >= 6 && little_endian_32(bytes, 2) <= bytes.size();
  return true;
}

}  // namespace fennowick_lib::platform
