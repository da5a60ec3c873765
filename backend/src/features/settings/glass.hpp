#pragma once
// The glass blur of overlays is a backdrop filter, which web views draw only when they composite
// in GL. Where the machine has only software renderers, windows draw on the CPU (less memory,
// faster frames) and the page shows no blur, unless the user has chosen one: the one global key
// the back end reads for itself.

#include <string_view>

#include "features/settings/map.hpp"
#include "platform/app_handle.hpp"
#include "platform/window.hpp"

namespace fennowick_lib::features::settings::glass {

inline constexpr std::string_view kGlassBlurKey = "glass_blur_px";

// Whether these stored entries choose a blur: the key is there with any value but a number that
// rounds to 0 or below (the page shows its default blur for a value that is no number).
bool blur_chosen(const map::SettingsMap& stored);

// How a new document or Settings window draws, from the stored settings; settings that cannot be
// read choose no blur, as the page then shows none.
platform::Compositing window_compositing(const platform::AppHandle& app);

// Entries just stored (or the whole file at start-up): when they choose a blur, every open
// window composites in GL from now on.
void follow_stored(platform::AppHandle& app, const map::SettingsMap& stored);

}  // namespace fennowick_lib::features::settings::glass
