#pragma once
// Whether the bytes of an image transfer look whole, for the formats that say where they end.

#include <cstdint>
#include <span>
#include <string_view>

namespace fennowick_lib::platform {

// False when the bytes are plainly cut short: PNG ends with its IEND chunk, JPEG with its end
// marker, GIF with its trailer; WebP and BMP state their length. Other types count as whole.
bool image_arrived_whole(std::string_view mime_type, std::span<const std::uint8_t> bytes);

}  // namespace fennowick_lib::platform
