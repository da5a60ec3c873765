/*
 * Narrows a list of font family names to those fontconfig resolves, keeping their order and any
 * duplicates. Each name gets its own pattern, which is substituted, matched and then judged by
 * comparing names, because fontconfig normally answers an unknown family with some fallback font.
 * Nothing is kept here between calls, and the deferred form runs the same filter on the blocking
 * pool.
 */
#include "features/fonts/installed_families.hpp"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>
#include <string_view>

namespace fennowick_lib::features::fonts::service {

namespace {

struct PatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// Folds only A to Z, so the bytes of a non-ASCII name must be identical.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// WebKitGTK takes whatever fontconfig matches for these names.
bool is_generic_name(std::string_view family) {
  constexpr std::array<std::string_view, 6> kGeneric = {"sans",      "sans-serif", "serif",
                                                        "monospace", "fantasy",    "cursive"};
  for (auto generic : kGeneric) {
    if (equal_ignoring_ascii_case(family, generic)) return true;
  }
  return false;
}

// The view points into the pattern's memory and must not outlive it. An index past the last family
// gives an empty view, which ends the name loop in `resolves`.
std::string_view family_at(const FcPattern* pattern, int index) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, index, &family) != FcResultMatch || family == nullptr) return {};
  return reinterpret_cast<const char*>(family);
}

bool resolves(const std::string& family) {
  if (is_generic_name(family)) return true;
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
    return false;
  // Both substitutions must precede the match. This one edits the pattern in place, so its family
  // list then also holds the names the configuration adds.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern matched(FcFontMatch(nullptr, pattern.get(), &result));
  if (!matched || result != FcResultMatch) return false;

  // The font's own names (a family can have several, each language's too).
  std::string_view configured = family_at(pattern.get(), 0);
  for (int index = 0;; ++index) {
    std::string_view name = family_at(matched.get(), index);
    if (name.empty()) break;
    if (equal_ignoring_ascii_case(name, family) || equal_ignoring_ascii_case(name, configured)) return true;
  }
  // A family the configuration binds strongly to the asked one stands for it (metric aliases).
  std::string_view chosen = family_at(matched.get(), 0);
  // Asked for Helvetica and given Nimbus Sans, the loop above finds no equal name; here the
  // strongly bound Nimbus Sans equals `chosen`. A fallback bound weakly is skipped, so an unknown
  // family ends in false.
  for (int index = 0;; ++index) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternGetWithBinding(pattern.get(), FC_FAMILY, index, &value, &binding) != FcResultMatch) break;
    if (binding == FcValueBindingWeak || value.type != FcTypeString) continue;
    if (equal_ignoring_ascii_case(reinterpret_cast<const char*>(value.u.s), chosen)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> installed_font_families_sync(const std::vector<std::string>& families) {
  std::vector<std::string> installed;
  for (const auto& family : families) {
    if (!family.empty() && resolves(family)) installed.push_back(family);
  }
  return installed;
}

shared::blocking::Deferred<base::Result<std::vector<std::string>>> installed_font_families(
    std::vector<std::string> families) {
  // The task owns the list, since it may run after the caller has returned.
  return shared::blocking::run_blocking([families = std::move(families)]() -> base::Result<std::vector<std::string>> {
    return installed_font_families_sync(families);
  });
}

}  // namespace fennowick_lib::features::fonts::service
