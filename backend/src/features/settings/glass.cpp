/*
 * Decides from one stored key whether windows composite in GL, for a window about to be created
 * and for those already open. follow_stored switches open windows to GL but never back.
 */
#include "features/settings/glass.hpp"

#include <cmath>
#include <string>

#include "features/settings/service.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::features::settings::glass {

namespace {

constexpr std::string_view kSettingsGlassLog = "fennowick_lib::features::settings::glass";

}  // namespace

bool blur_chosen(const map::SettingsMap& stored) {
  auto found = stored.find(std::string(kGlassBlurKey));
  if (found == stored.end()) return false;
  const auto& value = found->second;
  // The page rounds half away from zero up, as Math.round does: 0.5 is a blur of 1 px.
  return !value.is_number() || std::floor(value.get<double>() + 0.5) > 0;
}

platform::Compositing window_compositing(const platform::AppHandle& app) {
  auto stored = service::load_settings(app);
  // A failed load makes `stored` false, and the && then keeps it from being dereferenced.
  return stored && blur_chosen(*stored) ? platform::Compositing::Gl : platform::Compositing::CpuWithoutGpu;
}

void follow_stored(platform::AppHandle& app, const map::SettingsMap& stored) {
  if (!blur_chosen(stored)) return;
  for (const auto& label : app.window_labels()) app.composite_in_gl(label);
  platform::log::debug(kSettingsGlassLog, "A glass blur is chosen: every window composites in GL");
}

}  // namespace fennowick_lib::features::settings::glass
