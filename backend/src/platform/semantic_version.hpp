#pragma once
// Semantic versions ("1.2.3-rc.1+build.5"): reading them strictly and ordering them by
// precedence, where a pre-release comes before its release and build metadata counts for nothing.

#include <compare>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/context.hpp"

namespace fennowick_lib::platform::semantic_version {

// The error is "invalid version " followed by the text.
base::Result<SemanticVersion> parse(std::string_view text);

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

// "1.2.3", with "-pre" and "+build" when present.
std::string to_string(const SemanticVersion& version);

}  // namespace fennowick_lib::platform::semantic_version
