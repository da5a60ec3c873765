#pragma once
// The update manifest at the configured endpoint, a JSON object:
//
//   {
//     "version": "0.7.0",                      the offered version (semantic version)
//     "notes": "What changed",                 optional; null or absent for none
//     "pub_date": "2025-06-01T12:00:00Z",      when it was published
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://.../fennowick-0.7.0-linux-x86_64.tar.gz",
//         "signature": "..."                   standard Base64 of the file's .minisig
//       }
//     }
//   }
//
// The download is a gzip'd tar holding the executable as "fennowick" at its top level.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/context.hpp"

namespace fennowick_lib::platform::updater::manifest {

struct Asset {
  std::string url;
  std::string signature;
};

struct Manifest {
  std::string version_text;
  SemanticVersion version;
  std::optional<std::string> notes;
  std::string pub_date;
  std::map<std::string, Asset, std::less<>> platforms;
  // Entries that cannot be used, with the reason: they spoil only their own platform.
  std::map<std::string, std::string, std::less<>> unusable;
  base::json::Json raw;
};

// The key of the platform this build runs on, such as "linux-x86_64".
std::string_view platform_key();

// Errors read "The update manifest is not valid: " and the reason.
base::Result<Manifest> parse(std::string_view text);

// What a manifest offers a build of `current` on `platform`: nothing when its version is not
// greater, its asset when it is, an error when it is greater but has nothing usable for the
// platform.
base::Result<std::optional<Asset>> offer(const Manifest& manifest, const SemanticVersion& current,
                                         std::string_view platform);

}  // namespace fennowick_lib::platform::updater::manifest
