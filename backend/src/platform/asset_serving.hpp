#pragma once
// How the application scheme answers a page's request from the embedded front end: which entry
// a path finds, its content type, and the content security policy sent with an HTML page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.hpp"

namespace fennowick_lib::platform::assets {

// Placeholders a page may carry in nonce attributes; each is replaced per response.
inline constexpr std::string_view kStyleNonceMarker = "__FENNOWICK_STYLE_NONCE__";
inline constexpr std::string_view kScriptNonceMarker = "__FENNOWICK_SCRIPT_NONCE__";

struct ServedAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> content_security_policy;
  // How long the web view may keep the response: a file named by its content (under
  // "/_app/immutable/") for good, so a module preloaded is not fetched again when it is imported;
  // anything else (a page carries fresh nonces) never.
  std::string cache_control;
};

inline constexpr std::string_view kImmutablePrefix = "/_app/immutable/";
inline constexpr std::string_view kKeptForGood = "public, max-age=31536000, immutable";
inline constexpr std::string_view kNeverKept = "no-store";

// The key a request path turns into before lookup: one trailing "/" and one leading "/"
// removed, percent-decoded; empty means "index.html".
std::string normalise_request_path(std::string_view path);

std::string content_type_for(std::string_view requested_path, const std::vector<std::uint8_t>& bytes);

// The configured policy with the page's script hashes added to script-src, and a nonce for each
// nonce marker found in the page (script nonces go to script-src; style nonces stay out of
// style-src, which would make the engine ignore 'unsafe-inline' and refuse every style
// attribute).
std::string page_policy(std::string_view configured, const std::vector<std::string>& script_hashes,
                        std::optional<std::string_view> script_nonce);

// Replaces every occurrence of marker; true when there was one.
bool replace_marker(std::string& page, std::string_view marker, std::string_view value);

// A fresh nonce: 64 random bits in decimal. The process stops when the system has no
// randomness to give, as a page without a nonce could not be served safely.
std::string fresh_nonce();

// Serves the request path; nothing when even "/index.html" is missing.
std::optional<ServedAsset> serve(const AssetSource& assets, std::string_view configured_policy,
                                 std::string_view request_path);

}  // namespace fennowick_lib::platform::assets
