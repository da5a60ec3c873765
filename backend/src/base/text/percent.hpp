#pragma once

#include <string>
#include <string_view>

namespace fennowick_lib::base::text {

// "%" followed by two hexadecimal digits (either case) becomes that byte; everything else,
// a lone "%" and "+" included, stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace fennowick_lib::base::text
