/*
 * Checks the steps that turn a request path into an answer: normalising the path, finding the file
 * or a fallback, choosing the content type and cache rule and, for HTML, filling in nonces and
 * writing the content security policy. MapSource supplies the file bytes and script hashes, and
 * kPolicy is the configured policy that the page's script sources are added to. The directives
 * helper splits a finished policy into lists, so tests can compare one directive at a time. Each
 * test that serves files builds its own source, so no state carries over.
 */
#include "platform/asset_serving.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace assets = fennowick_lib::platform::assets;
using fennowick_lib::platform::AssetSource;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Holds five directives, one of them script-src, so serving a page extends that directive and does
// not add a sixth.
constexpr const char* kPolicy =
    "default-src 'self'; img-src 'self' data: blob: fennowick-asset:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src ipc: http://ipc.localhost";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Files by key, with made-up script hashes: 20 for the scripts, and the page's own two.
class MapSource final : public AssetSource {
 public:
  // The pair type, with its const key, is the value type of the map, so the braced list is handed
  // to it directly.
  MapSource(std::initializer_list<std::pair<const std::string, std::string>> files) : files_(files) {}

  // Keys match exactly, including the leading slash, and the bytes are returned as a copy.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
    auto found = files_.find(std::string(key));
    if (found == files_.end()) return std::nullopt;
    return bytes_of(found->second);
  }
  // Returns the 20 shared hashes for any key, known or not, and 22 for "/index.html". The order is
  // fixed, which lets a test compare it with the order in the policy.
  std::vector<std::string> script_hashes(std::string_view key) const override {
    std::vector<std::string> hashes;
    for (int i = 0; i < 20; ++i) hashes.push_back("'sha256-script" + std::to_string(i) + "='");
    if (key == "/index.html") {
      hashes.push_back("'sha256-theme='");
      hashes.push_back("'sha256-router='");
    }
    return hashes;
  }

 private:
  std::map<std::string, std::string> files_;
};

// The policy as directive name -> sources.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> parsed;
  std::size_t start = 0;
  while (start < policy.size()) {
    auto end = policy.find("; ", start);
    // The last directive has no separator after it, so the rest of the string is taken.
    std::string part = policy.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < part.size()) {
      auto space = part.find(' ', at);
      tokens.push_back(part.substr(at, space == std::string::npos ? std::string::npos : space - at));
      if (space == std::string::npos) break;
      at = space + 1;
    }
    // Browsers ignore a repeated directive, so sources added in a second one would have no effect;
    // the map would hide the repeat without this check.
    EXPECT_FALSE(parsed.count(tokens.front())) << "directive twice: " << tokens.front();
    parsed[tokens.front()] = std::vector<std::string>(tokens.begin() + 1, tokens.end());
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return parsed;
}

TEST(AssetServing, NormalisesTheRequestPath) {
  // The results have no leading slash, unlike the keys of a source. Escapes are decoded but ".."
  // is not resolved. A lone %FF is not valid UTF-8 and becomes the three bytes of the replacement
  // character, while the unfinished escape in "/50%" stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"//", "index.html"},
      {"/settings/", "settings"},
      {"/settings", "settings"},
      {"/pdf", "pdf"},
      {"/%69ndex.html", "index.html"},
      {"/index%2Ehtml", "index.html"},
      {"/a/../b", "a/../b"},
      {"/_app/version.json", "_app/version.json"},
      {"/a%20b", "a b"},
      {"/%FF", "\xEF\xBF\xBD"},
      {"/50%", "50%"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(assets::normalise_request_path(path), key) << path;
}

TEST(AssetServing, ChoosesTheContentTypeFromMagicBytesThenTheExtension) {
  // The eight-byte PNG signature followed by two more bytes.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  struct Case {
    const char* path;
    std::vector<std::uint8_t> content;
    const char* type;
  };
  // Content that is recognised wins over the name, so PNG bytes under a .js name are image/png.
  // Otherwise the extension decides, and what it does not settle becomes text/html. The dot in
  // "/.js/file" belongs to a folder and does not count. Three bytes of the signature are not
  // enough, and the .png name does not make up for it.
  const Case cases[] = {
      {"/apple-touch-icon.png", png, "image/png"},
      {"/disguised.js", png, "image/png"},
      {"/index.html", bytes_of("<!doctype html>"), "text/html"},
      {"/_app/immutable/entry/start.x.js", bytes_of("export {}"), "text/javascript"},
      {"/_app/immutable/assets/0.x.css", bytes_of("body{}"), "text/css"},
      {"/_app/version.json", bytes_of("{\"version\":\"1\"}"), "application/json"},
      {"/favicon.ico", bytes_of("\0\0\1\0"), "image/vnd.microsoft.icon"},
      {"/settings", bytes_of("<!doctype html>"), "text/html"},
      {"/notes.unknown", bytes_of("x"), "text/html"},
      {"/.js/file", bytes_of("x"), "text/html"},
      {"/short.png", bytes_of("\x89PN"), "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(assets::content_type_for(c.path, c.content), c.type) << c.path;
}

TEST(AssetServing, LooksUpTheFileThenItsFolderIndexThenTheAppPage) {
  MapSource source{{"/index.html", "<html>app</html>"},
                   {"/guide/index.html", "<html>guide</html>"},
                   {"/_app/version.json", "{\"version\":\"7\"}"},
                   {"/guide.css", "h1{}"}};
  struct Case {
    const char* path;
    const char* key;
  };
  // "/guide" has no file of its own but "/guide/index.html" exists, so that is served; "/settings"
  // has neither and gets the app page, as does a missing script.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/settings", "/index.html"},
      {"/pdf", "/index.html"},
      {"/no/such/file.js", "/index.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/guide.css", "/guide.css"},
      {"/_app/version.json", "/_app/version.json"},
      {"/_app/version%2Ejson", "/_app/version.json"},
  };
  for (const auto& c : cases) {
    auto served = assets::serve(source, kPolicy, c.path);
    ASSERT_TRUE(served.has_value()) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    auto expected = source.lookup(c.key);
    // The bytes can be compared unchanged because these pages contain no nonce markers.
    EXPECT_EQ(served->bytes, *expected) << c.path;
  }
  EXPECT_EQ(assets::serve(source, kPolicy, "/_app/version.json")->content_type, "application/json");
  EXPECT_EQ(assets::serve(source, kPolicy, "/settings")->content_type, "text/html");

  // Without an "/index.html" there is nothing left to fall back on, so the result is empty.
  MapSource empty{{"/a.js", "x"}};
  EXPECT_FALSE(assets::serve(empty, kPolicy, "/missing").has_value());
}

TEST(AssetServing, OnlyFilesNamedByTheirContentMayBeKept) {
  MapSource source{{"/index.html", "<html>app</html>"},
                   {"/_app/immutable/entry/start.B2lb.js", "export {}"},
                   {"/_app/immutable/assets/0.CEsD.css", "h1{}"},
                   {"/_app/version.json", "{}"},
                   {"/favicon.ico", "ico"}};
  struct Case {
    const char* path;
    std::string_view cache_control;
  };
  // The rule has to follow the file that was found and not the requested path. Otherwise the page
  // answered for gone.js would be kept for good under the script's name.
  const Case cases[] = {
      {"/_app/immutable/entry/start.B2lb.js", assets::kKeptForGood},
      {"/_app/immutable/assets/0.CEsD.css", assets::kKeptForGood},
      // A name the build no longer has gets the page, which is never kept.
      {"/_app/immutable/chunks/gone.js", assets::kNeverKept},
      {"/", assets::kNeverKept},
      {"/settings", assets::kNeverKept},
      {"/_app/version.json", assets::kNeverKept},
      {"/favicon.ico", assets::kNeverKept},
  };
  for (const auto& c : cases)
    EXPECT_EQ(assets::serve(source, kPolicy, c.path)->cache_control, c.cache_control) << c.path;
}

TEST(AssetServing, ThePagePolicyAddsEveryScriptHashAndKeepsStyleSourcesAsConfigured) {
  MapSource source{{"/index.html", "<style nonce=\"__FENNOWICK_STYLE_NONCE__\">html{}</style><script>a()</script>"}};
  auto served = assets::serve(source, kPolicy, "/");
  ASSERT_TRUE(served.has_value());
  ASSERT_TRUE(served->content_security_policy.has_value());
  auto policy = directives(*served->content_security_policy);

  // Counted before the lookups below, because operator[] adds a missing directive and would change
  // the count.
  EXPECT_EQ(policy.size(), 5u);
  EXPECT_THAT(policy["default-src"], ElementsAre("'self'"));
  EXPECT_THAT(policy["img-src"], ElementsAre("'self'", "data:", "blob:", "fennowick-asset:"));
  EXPECT_THAT(policy["connect-src"], ElementsAre("ipc:", "http://ipc.localhost"));
  // A nonce beside 'unsafe-inline' would make the engine ignore 'unsafe-inline'.
  EXPECT_THAT(policy["style-src"], ElementsAre("'self'", "'unsafe-inline'"));
  const auto& scripts = policy["script-src"];
  // The configured 'self', the 20 shared hashes and the page's own two.
  ASSERT_EQ(scripts.size(), 1u + 22u);
  EXPECT_EQ(scripts.front(), "'self'");
  // Hashes follow the configured sources in the order the source gave them.
  EXPECT_EQ(std::vector<std::string>(scripts.begin() + 1, scripts.end()), source.script_hashes("/index.html"));
  EXPECT_THAT(*served->content_security_policy, Not(HasSubstr("nonce")));
}

TEST(AssetServing, TheStyleMarkerBecomesAFreshDecimalNumberPerResponse) {
  MapSource source{{"/index.html",
                    "<style nonce=\"__FENNOWICK_STYLE_NONCE__\"></style><p data-n=\"__FENNOWICK_STYLE_NONCE__\"></p>"}};
  // Both markers have to become plain digits and the rest of the page has to stay as it was, since
  // regex_match covers the whole text.
  static const std::regex page(R"re(<style nonce="(\d+)"></style><p data-n="(\d+)"></p>)re");
  std::set<std::string> nonces;
  for (int i = 0; i < 8; ++i) {
    // This path falls back to the app page, so markers are filled in there too and not only for a
    // direct request.
    auto served = assets::serve(source, kPolicy, "/settings");
    ASSERT_TRUE(served.has_value());
    std::string text(served->bytes.begin(), served->bytes.end());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, page)) << text;
    EXPECT_EQ(match[1], match[2]) << "one nonce per response";
    // The largest unsigned 64-bit number, 18446744073709551615, has 20 digits; the stoull call
    // also rejects a 20-digit number above it.
    EXPECT_LE(match[1].length(), 20);
    EXPECT_NO_THROW((void)std::stoull(match[1]));
    // The set drops repeats, so eight entries after eight responses mean that no two nonces were
    // equal.
    nonces.insert(match[1]);
  }
  EXPECT_EQ(nonces.size(), 8u) << "every response draws its own nonce";
}

TEST(AssetServing, AScriptNonceMarkerAddsItsNonceToScriptSources) {
  MapSource source{{"/index.html", "<script nonce=\"__FENNOWICK_SCRIPT_NONCE__\">go()</script>"}};
  auto served = assets::serve(source, kPolicy, "/");
  ASSERT_TRUE(served.has_value());
  std::string text(served->bytes.begin(), served->bytes.end());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, std::regex(R"re(<script nonce="(\d+)">go\(\)</script>)re"))) << text;
  auto policy = directives(*served->content_security_policy);
  // The nonce comes last, after the hashes, and has to be the same number that was written into
  // the page, or the browser would refuse the script.
  EXPECT_EQ(policy["script-src"].back(), "'nonce-" + match[1].str() + "'");
  EXPECT_THAT(policy["style-src"], ElementsAre("'self'", "'unsafe-inline'"));
}

TEST(AssetServing, OnlyHtmlResponsesCarryAPolicy) {
  MapSource source{{"/index.html", "<html></html>"},
                   {"/app.js", "__FENNOWICK_STYLE_NONCE__"},
                   {"/app.css", "x"},
                   {"/favicon.ico", "x"},
                   {"/_app/version.json", "{}"}};
  for (const char* path : {"/app.js", "/app.css", "/favicon.ico", "/_app/version.json"}) {
    auto served = assets::serve(source, kPolicy, path);
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_FALSE(served->content_security_policy.has_value()) << path;
  }
  // Markers are only replaced in pages.
  auto script = assets::serve(source, kPolicy, "/app.js");
  EXPECT_EQ(std::string(script->bytes.begin(), script->bytes.end()), "__FENNOWICK_STYLE_NONCE__");
  // A missing script is answered with the page, which does carry the policy.
  auto fallback = assets::serve(source, kPolicy, "/gone.js");
  EXPECT_EQ(fallback->key, "/index.html");
  EXPECT_TRUE(fallback->content_security_policy.has_value());
}

TEST(AssetServing, ThePolicyWriterAddsAMissingScriptDirective) {
  // With no script-src to extend, a new one is appended with the hashes first and the nonce last.
  // The sources of default-src are not copied into it, so 'self' no longer covers scripts.
  std::string policy = assets::page_policy("default-src 'self'", {"'sha256-a='"}, std::string_view("42"));
  EXPECT_EQ(policy, "default-src 'self'; script-src 'sha256-a=' 'nonce-42'");
  // With nothing to add, the policy is still rewritten in normal form: repeated spaces shrink to
  // one and the empty part after the last semicolon is dropped.
  EXPECT_EQ(assets::page_policy("default-src 'self';  script-src  'self' ;", {}, std::nullopt),
            "default-src 'self'; script-src 'self'");
}

}  // namespace
