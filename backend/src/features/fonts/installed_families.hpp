#pragma once
// Which font families the web view finds on this system. A family it does not find costs a full
// failed fontconfig match for every font description that names it (each size, weight and
// style), so the page leaves such families out of the font stacks it applies.

#include <string>
#include <vector>

#include "base/result.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::fonts::service {

// The asked families that resolve to an installed font, in the order asked. A family resolves as
// it does in WebKitGTK: the font fontconfig matches for it has that family (compared ignoring
// ASCII case), or a family the configuration binds strongly to it (Helvetica to Nimbus Sans); the
// generic names fontconfig itself aliases always resolve.
std::vector<std::string> installed_font_families_sync(const std::vector<std::string>& families);

// The command, on the blocking pool: fontconfig may read its caches on the first call.
shared::blocking::Deferred<base::Result<std::vector<std::string>>> installed_font_families(
    std::vector<std::string> families);

}  // namespace fennowick_lib::features::fonts::service
