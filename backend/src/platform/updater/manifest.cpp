/*
 * Turns the text of an update manifest into a Manifest and decides what it offers to a running
 * build. A fault in a top-level field rejects the whole document, while a fault inside one
 * platform's entry is filed as the reason that entry is unusable. The offer then compares versions
 * first and looks at the platform's entry only when the manifest is newer.
 */
#include "platform/updater/manifest.hpp"

#include "base/json/parse.hpp"
#include "base/json/read.hpp"
#include "platform/semantic_version.hpp"

namespace fennowick_lib::platform::updater::manifest {

namespace {

using base::json::Json;
using base::json::RecordReader;

base::Error invalid_manifest(std::string why) { return base::fail("The update manifest is not valid: " + why); }

base::Result<Asset> read_asset(const std::string& platform, const Json& value) {
  if (!value.is_object()) return invalid_manifest("the entry of " + platform + " is not an object");
  auto record = RecordReader::open(value, "Asset", {"url", "signature"});
  if (!record) return invalid_manifest(std::move(record).error());
  auto url = record->required<std::string>("url");
  if (!url) return invalid_manifest(platform + ": " + std::move(url).error());
  auto signature = record->required<std::string>("signature");
  if (!signature) return invalid_manifest(platform + ": " + std::move(signature).error());
  // Downloads come over HTTPS only, like the manifest.
  if (!url->starts_with("https://")) return invalid_manifest("the download of " + platform + " is not an https URL");
  // Only emptiness is caught here; the Base64 and the layout of the signature are judged later by
  // minisign::parse_signature.
  if (signature->empty()) return invalid_manifest("the signature of " + platform + " is empty");
  return Asset{std::move(url).value(), std::move(signature).value()};
}

}  // namespace

// Fixed when the program is compiled. On another architecture the key is "linux-unknown", so a
// newer manifest without such an entry ends in the "not for" error of offer.
std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

base::Result<Manifest> parse(std::string_view text) {
  auto document = base::json::parse(text);
  if (!document) return invalid_manifest(std::move(document).error());
  if (!document->is_object()) return invalid_manifest("it is not a JSON object");
  auto record = RecordReader::open(*document, "Manifest", {"version", "notes", "pub_date", "platforms"});
  if (!record) return invalid_manifest(std::move(record).error());

  Manifest manifest;
  auto version_text = record->required<std::string>("version");
  if (!version_text) return invalid_manifest(std::move(version_text).error());
  auto version = semantic_version::parse(*version_text);
  if (!version) return invalid_manifest(std::move(version).error());
  auto notes = record->optional<std::string>("notes");
  if (!notes) return invalid_manifest(std::move(notes).error());
  // Required, but kept as plain text: it is not checked to be a date.
  auto pub_date = record->required<std::string>("pub_date");
  if (!pub_date) return invalid_manifest(std::move(pub_date).error());
  // Looked up in the document itself because its keys are free platform names. An empty object is
  // accepted and offers nothing to anyone.
  const auto platforms = document->find("platforms");
  if (platforms == document->end()) return invalid_manifest("missing field `platforms`");
  if (!platforms->is_object()) return invalid_manifest("`platforms` is not an object");
  for (const auto& [platform, value] : platforms->items()) {
    auto asset = read_asset(platform, value);
    if (asset) {
      manifest.platforms.emplace(platform, std::move(asset).value());
    } else {
      manifest.unusable.emplace(platform, std::move(asset).error());
    }
  }

  manifest.version_text = std::move(version_text).value();
  manifest.version = std::move(version).value();
  manifest.notes = std::move(notes).value();
  manifest.pub_date = std::move(pub_date).value();
  // Moved last, since the `platforms` iterator used above points into this document.
  manifest.raw = std::move(document).value();
  return manifest;
}

base::Result<std::optional<Asset>> offer(const Manifest& manifest, const SemanticVersion& current,
                                         std::string_view platform) {
  // With 0.7.0 running, a manifest of 0.7.0 or 0.6.9 ends here as a success without an asset, so
  // an up-to-date build never hears of a broken entry.
  if (semantic_version::compare(manifest.version, current) <= 0) return std::optional<Asset>{};
  if (auto unusable = manifest.unusable.find(platform); unusable != manifest.unusable.end()) {
    // The stored reason already carries the "not valid" prefix from read_asset, so it goes out
    // unchanged.
    return base::fail(unusable->second);
  }
  auto asset = manifest.platforms.find(platform);
  if (asset == manifest.platforms.end()) {
    return base::fail("Fennowick " + manifest.version_text + " is out, but not for " + std::string(platform));
  }
  return std::optional<Asset>(asset->second);
}

}  // namespace fennowick_lib::platform::updater::manifest
