#pragma once

#include <string>
#include <string_view>

namespace fennowick_lib::base::text {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD (one replacement per
// maximal invalid subpart, the way standard decoders do it).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace fennowick_lib::base::text
