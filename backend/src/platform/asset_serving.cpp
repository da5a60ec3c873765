/*
 * Answers a front-end request path with bytes, a content type, a cache rule and, for HTML, a
 * policy. serve drives the rest: it normalises the path, tries keys in the AssetSource until one
 * is found, then derives the headers from the path and that key. For an HTML page the markers are
 * replaced before the policy is built, because whether a script marker was found decides whether
 * the policy carries a nonce. The code keeps no state between requests.
 */
#include "platform/asset_serving.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/text/percent.hpp"
#include "base/text/utf8.hpp"

namespace fennowick_lib::platform::assets {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Looks after the last slash, so a dot in a folder name does not count: "/a.b/c" gives an empty
// view and "/a/x.min.js" gives ".js". The result points into path and must not outlive it.
std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot);
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits on ';', then on spaces and tabs: the first token of a part is the name, the rest are its
// sources. Parts without a token are dropped, so a trailing ';' adds nothing.
std::vector<Directive> parse_policy(std::string_view text) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // The bound is inclusive because start equals the size after a trailing ';'; substr still
  // accepts that and yields an empty part.
  while (start <= text.size()) {
    auto end = text.find(';', start);
    auto part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    Directive directive;
    std::size_t position = 0;
    while (position < part.size()) {
      while (position < part.size() && (part[position] == ' ' || part[position] == '\t')) ++position;
      auto token_end = position;
      while (token_end < part.size() && part[token_end] != ' ' && part[token_end] != '\t') ++token_end;
      if (token_end > position) {
        std::string token(part.substr(position, token_end - position));
        if (directive.name.empty()) {
          directive.name = std::move(token);
        } else {
          directive.sources.push_back(std::move(token));
        }
      }
      position = token_end;
    }
    if (!directive.name.empty()) directives.push_back(std::move(directive));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return directives;
}

void add_sources(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& sources) {
  // Without this return a missing directive would be added with no sources, and an empty
  // script-src lets no script run.
  if (sources.empty()) return;
  for (auto& directive : directives) {
    if (directive.name == name) {
      directive.sources.insert(directive.sources.end(), sources.begin(), sources.end());
      return;
    }
  }
  directives.push_back(Directive{std::string(name), sources});
}

}  // namespace

std::string normalise_request_path(std::string_view path) {
  // The trailing slash goes before decoding and the leading one after it: "/settings/" becomes
  // "settings", and "/" becomes empty and so "index.html".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = base::text::to_utf8_lossy(base::text::percent_decode(path));
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  return decoded;
}

// The PNG signature is tested first, so the bytes outrank the extension. A path with no listed
// extension, such as the route "/settings", counts as HTML.
std::string content_type_for(std::string_view requested_path, const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= sizeof png && std::equal(std::begin(png), std::end(png), bytes.begin())) {
    return "image/png";
  }
  static const std::pair<std::string_view, std::string_view> by_extension[] = {
      {".html", "text/html"},        {".js", "text/javascript"},           {".css", "text/css"},
      {".json", "application/json"}, {".ico", "image/vnd.microsoft.icon"},
  };
  auto extension = extension_of(requested_path);
  for (const auto& [ext, type] : by_extension) {
    if (extension == ext) return std::string(type);
  }
  return "text/html";
}

// With "default-src 'self'; script-src 'self'", no hashes and nonce 42 the result is "default-src
// 'self'; script-src 'self' 'nonce-42'".
std::string page_policy(std::string_view configured, const std::vector<std::string>& script_hashes,
                        std::optional<std::string_view> script_nonce) {
  auto directives = parse_policy(configured);
  std::vector<std::string> scripts = script_hashes;
  if (script_nonce) scripts.push_back("'nonce-" + std::string(*script_nonce) + "'");
  add_sources(directives, "script-src", scripts);
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
  }
  return text;
}

// The marker must not be empty, since an empty one matches at every position and the loop would
// not end.
bool replace_marker(std::string& page, std::string_view marker, std::string_view value) {
  bool found = false;
  std::size_t position = 0;
  while ((position = page.find(marker, position)) != std::string::npos) {
    page.replace(position, marker.size(), value);
    // Continues behind the inserted value, so a value that contained the marker is not replaced
    // again.
    position += value.size();
    found = true;
  }
  return found;
}

std::string fresh_nonce() {
  std::uint64_t number = 0;
  // A short count is treated like an error, as part of the number would otherwise stay zero.
  if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
    std::fputs("failed to get random bytes\n", stderr);
    std::abort();
  }
  return std::to_string(number);
}

std::optional<ServedAsset> serve(const AssetSource& assets, std::string_view configured_policy,
                                 std::string_view request_path) {
  std::string path = normalise_request_path(request_path);
  ServedAsset served;
  // For "settings" the keys are "/settings", "/settings/index.html" and "/index.html"; the last
  // lets routes known only to the page's own script load the main page. The first hit wins.
  for (const auto& key : {"/" + path, "/" + path + "/index.html", std::string("/index.html")}) {
    if (auto bytes = assets.lookup(key)) {
      served.key = key;
      served.bytes = std::move(*bytes);
      break;
    }
  }
  // Each key tried begins with "/", so an empty key here means no lookup succeeded.
  if (served.key.empty()) return std::nullopt;
  served.content_type = content_type_for("/" + path, served.bytes);
  // Judged by the key found, not the path asked for: a missing file under the immutable prefix
  // that falls back to "/index.html" is not kept for good.
  served.cache_control = served.key.starts_with(kImmutablePrefix) ? kKeptForGood : kNeverKept;
  if (ends_with(served.key, ".html")) {
    std::string page(served.bytes.begin(), served.bytes.end());
    std::optional<std::string> script_nonce;
    replace_marker(page, kStyleNonceMarker, fresh_nonce());
    std::string nonce = fresh_nonce();
    // The nonce reaches the policy only if the page had a marker to carry it.
    if (replace_marker(page, kScriptNonceMarker, nonce)) script_nonce = nonce;
    served.bytes.assign(page.begin(), page.end());
    served.content_security_policy =
        page_policy(configured_policy, assets.script_hashes(served.key),
                    script_nonce ? std::optional<std::string_view>(*script_nonce) : std::nullopt);
  }
  return served;
}

}  // namespace fennowick_lib::platform::assets
