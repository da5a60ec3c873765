/*
 * Checks the table of compressed front-end assets at three levels: the Brotli decoder alone, a
 * small table built by hand, and the table embedded in the program. The hand-built table fixes the
 * rules for keys, corrupt entries and hash order with data small enough to read. The embedded
 * table is then compared with the build folder on disk, so that folder must exist and hold the
 * same build the program embeds. Both tables are also passed through the serving function, which
 * picks an entry, fills in the page and adds script hashes to the policy.
 */
#include "app/asset_table.hpp"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/asset_serving.hpp"
#include "support/temp_folder.hpp"

namespace app = fennowick_lib::app;
namespace asset_data = fennowick_lib::app::asset_data;
namespace assets = fennowick_lib::platform::assets;
using fennowick_lib::test_support::read_text;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

namespace {

// Compresses text as one complete stream, giving the decoder tests input whose original is known.
// The buffer is made large enough first and cut to the written length afterwards.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  // The size bound is 0 when it cannot be expressed as a size, so the buffer then falls back to
  // the text's length plus 1024 bytes.
  std::vector<std::uint8_t> out(size == 0 ? text.size() + 1024 : size);
  // The encoder reads this variable as the room available and overwrites it with the bytes
  // written, so it must hold the buffer's real size before the call.
  size = out.size();
  bool ok = BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                  reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Builds a policy source expression from the SHA-256 of the exact bytes given. One added or lost
// blank in a script changes the result, so callers must pass the script text untouched.
std::string csp_hash(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The encoded length includes the closing NUL: 32 digest bytes give 44 characters plus one,
  // which lets the array be appended as a C string below.
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + encoded + "'";
}

// The front end's build output that the executable embeds.
std::filesystem::path frontend_build() {
  // Four parents climb from this source file through app, tests and backend to the folder that
  // holds backend, and "build" lies beside it. Moving this file to another depth breaks the path.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "build";
}

TEST(Brotli, RoundTripsSmallEmptyAndLargeContent) {
  // The fixed seed makes the noise the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noisy(3 * 1024 * 1024, '\0');
  // Values run from 32 to 95, which is 64 symbols or about six bits a byte. The stream therefore
  // stays megabytes long, while the run of a single letter shrinks to very little; the two stress
  // the decoder's input and output sides separately.
  for (auto& c : noisy) c = static_cast<char>(random() % 64 + 32);
  for (const std::string& text : {std::string(), std::string("<html></html>"), std::string(1 << 20, 'a'), noisy}) {
    auto compressed = brotli(text);
    auto decoded = app::decompress_brotli(compressed);
    ASSERT_TRUE(decoded.has_value()) << text.size();
    // The comparison is made inside EXPECT_TRUE so that a mismatch prints the length and not
    // megabytes of bytes.
    EXPECT_TRUE(*decoded == bytes_of(text)) << text.size();
  }
}

// A stream must be whole and must end where the input ends. No input at all is damaged too, unlike
// the compressed form of an empty text, which the test above decodes.
TEST(Brotli, DamagedStreamsDecodeToNothing) {
  auto good = brotli(std::string(5000, 'x') + "tail");
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // This copy is a complete, valid stream with one byte after it, so a decoder that stops at the
  // end of the stream without checking for leftovers would wrongly accept it.
  auto trailing = good;
  trailing.push_back(0x00);
  const std::vector<std::uint8_t> cases[] = {
      {},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      truncated,
      trailing,
  };
  for (const auto& damaged : cases) EXPECT_FALSE(app::decompress_brotli(damaged).has_value()) << damaged.size();
}

TEST(AssetTable, LooksUpByExactKeyAndTreatsACorruptEntryAsAbsent) {
  auto page = brotli("<html>page</html>");
  auto guide = brotli("guide");
  const std::uint8_t corrupt[] = {0xDE, 0xAD, 0xBE, 0xEF};
  // The entries hold pointers into the vectors above, which must stay alive and unchanged while
  // the entries are in use.
  const asset_data::Entry entries[] = {
      {"/index.html", page.data(), page.size()},
      {"/guide.txt", guide.data(), guide.size()},
      {"/settings", corrupt, sizeof corrupt},
  };
  const char* const script_hashes[] = {"'sha256-one='", "'sha256-two='"};
  const char* const inline_hashes[] = {"'sha256-inline='"};
  // Only the page has hashes of its own; the list of script hashes applies to every key.
  const asset_data::PageHashes pages[] = {{"/index.html", inline_hashes}};
  app::AssetTable table(entries, script_hashes, pages);

  // The count covers entries, not readable ones: the corrupt one is included although its lookup
  // finds nothing.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.lookup("/guide.txt"), bytes_of("guide"));
  // Keys match byte for byte, so neither another letter case nor a missing leading slash finds the
  // guide.
  EXPECT_FALSE(table.lookup("/GUIDE.txt").has_value());
  EXPECT_FALSE(table.lookup("guide.txt").has_value());
  EXPECT_FALSE(table.lookup("/settings").has_value());
  // Order matters here: the shared hashes come first and the page's inline ones after them. A key
  // without a page record gets the shared ones alone.
  EXPECT_THAT(table.script_hashes("/index.html"), ElementsAre("'sha256-one='", "'sha256-two='", "'sha256-inline='"));
  EXPECT_THAT(table.script_hashes("/guide.txt"), ElementsAre("'sha256-one='", "'sha256-two='"));

  // A corrupt entry does not stop the lookup order: the page is served in its place.
  auto served = assets::serve(table, "script-src 'self'", "/settings");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->bytes, bytes_of("<html>page</html>"));
  EXPECT_EQ(served->content_security_policy, "script-src 'self' 'sha256-one=' 'sha256-two=' 'sha256-inline='");

  // Without a page that decodes there is nothing to serve.
  const asset_data::Entry broken[] = {{"/index.html", corrupt, sizeof corrupt}};
  // Here the fallback page is itself corrupt, so the request for "/" ends with no answer instead
  // of an empty or damaged one.
  app::AssetTable broken_table(broken, script_hashes, pages);
  EXPECT_FALSE(assets::serve(broken_table, "script-src 'self'", "/").has_value());
}

TEST(AssetTable, TheEmbeddedTableHoldsEveryFileOfTheBuildWithItsScriptHashes) {
  auto root = frontend_build();
  ASSERT_TRUE(std::filesystem::exists(root / "index.html")) << root;
  auto table = app::AssetTable::embedded();

  // Filled in the order the folder is listed, which is unspecified, so these hashes are later
  // compared without regard to order.
  std::vector<std::string> expected_hashes;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // The generic form uses forward slashes on every platform: a file "a/b.js" below the build
    // folder becomes the key "/a/b.js".
    std::string key = "/" + std::filesystem::relative(entry.path(), root).generic_string();
    std::string content = read_text(entry.path());
    auto embedded = table.lookup(key);
    ASSERT_TRUE(embedded.has_value()) << key;
    EXPECT_TRUE(*embedded == bytes_of(content)) << key << " differs from the build";
    if (entry.path().extension() == ".js") expected_hashes.push_back(csp_hash(content));
  }
  // The loop proves that each built file is in the table; equal counts then rule out extra entries
  // left from something else.
  EXPECT_EQ(table.size(), files);

  // The page's inline scripts (those without a source) follow the script files' hashes.
  std::string page = read_text(root / "index.html");
  std::vector<std::string> inline_hashes;
  std::size_t at = 0;
  // Closing tags do not match the search, since a slash follows their "<". Continuing from the
  // closing tag therefore moves on to the next script and skips the body just read.
  while ((at = page.find("<script", at)) != std::string::npos) {
    auto open_end = page.find('>', at);
    auto close = page.find("</script>", open_end);
    std::string tag = page.substr(at, open_end - at);
    // For "<script>x</script>" the opening tag ends at 7 and the closing one starts at 9, so one
    // character from position 8 is hashed: the body without its tags.
    if (tag.find(" src=") == std::string::npos)
      inline_hashes.push_back(csp_hash(page.substr(open_end + 1, close - open_end - 1)));
    at = close;
  }
  // Without an inline script in the build, the order check below would pass while proving nothing.
  ASSERT_FALSE(inline_hashes.empty());

  auto page_hashes = table.script_hashes("/index.html");
  // The total is asserted before the list is split, because the iterator arithmetic below needs at
  // least as many hashes as there are script files.
  ASSERT_EQ(page_hashes.size(), expected_hashes.size() + inline_hashes.size());
  std::vector<std::string> global(page_hashes.begin(), page_hashes.begin() + static_cast<long>(expected_hashes.size()));
  EXPECT_THAT(global, UnorderedElementsAreArray(expected_hashes));
  EXPECT_EQ(
      std::vector<std::string>(page_hashes.begin() + static_cast<long>(expected_hashes.size()), page_hashes.end()),
      inline_hashes);
  // An asset that is not a page shows the shared part alone, which confirms where the split lies.
  EXPECT_THAT(table.script_hashes("/favicon.ico"), UnorderedElementsAreArray(expected_hashes));
  // The length is 8 characters for the opening quote and "sha256-", 44 for the digest and 1 for
  // the closing quote, 53 in all.
  for (const auto& hash : page_hashes) EXPECT_EQ(hash.size(), 53u) << hash;

  // The page as served: every hash in script-src, its style nonce filled in.
  auto served = assets::serve(table, "style-src 'self' 'unsafe-inline'; script-src 'self'", "/");
  ASSERT_TRUE(served.has_value());
  std::string text(served->bytes.begin(), served->bytes.end());
  EXPECT_EQ(text.find(assets::kStyleNonceMarker), std::string::npos);
  for (const auto& hash : page_hashes)
    EXPECT_NE(served->content_security_policy->find(hash), std::string::npos) << hash;
}

// The PDF mode's page is an entry of its own, without the app's router: served under the policy
// every page gets, it runs no inline script and loads only embedded files kept for good.
TEST(AssetTable, ThePdfPageIsAnEntryOfItsOwnUnderThePagePolicy) {
  auto table = app::AssetTable::embedded();
  constexpr std::string_view kPolicy = "style-src 'self' 'unsafe-inline'; script-src 'self'";
  auto served = assets::serve(table, kPolicy, "/pdf.html");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, "/pdf.html");
  EXPECT_EQ(served->content_type, "text/html");
  EXPECT_EQ(served->cache_control, assets::kNeverKept);
  std::string page(served->bytes.begin(), served->bytes.end());

  std::vector<std::string> scripts;
  std::vector<std::string> named;
  for (std::size_t at = 0; (at = page.find("<script", at)) != std::string::npos;) {
    auto open_end = page.find('>', at);
    std::string tag = page.substr(at, open_end - at);
    EXPECT_NE(tag.find(" src=\""), std::string::npos) << "an inline script: " << tag;
    scripts.push_back(tag);
    // Moving past the opening tag is enough, since the bodies are not needed here.
    at = open_end;
  }
  ASSERT_EQ(scripts.size(), 1u) << page;
  EXPECT_NE(scripts[0].find("type=\"module\""), std::string::npos) << scripts[0];
  // The leading blank keeps longer attribute names that merely end in "src" or "href" from
  // matching, and the included quote places the value right after the match.
  for (std::string_view attribute : {" src=\"", " href=\""}) {
    for (std::size_t at = 0; (at = page.find(attribute, at)) != std::string::npos;) {
      at += attribute.size();
      named.push_back(page.substr(at, page.find('"', at) - at));
    }
  }
  ASSERT_GE(named.size(), 2u) << "its script and its style sheet";
  for (const auto& file : named) {
    EXPECT_TRUE(file.starts_with(assets::kImmutablePrefix)) << file;
    auto asset = assets::serve(table, kPolicy, file);
    ASSERT_TRUE(asset.has_value()) << file;
    // A served answer alone proves little, because an absent file can be answered with the app's
    // page; the key shows that the named file itself was found.
    EXPECT_EQ(asset->key, file) << "an embedded file, not the app's page";
    EXPECT_EQ(asset->cache_control, assets::kKeptForGood) << file;
  }
  EXPECT_EQ(page.find("/_app/immutable/entry/"), std::string::npos) << "the app's router is not loaded";

  // The policy of every page: the script files' hashes, no nonce (the page asks for none).
  const auto& policy = *served->content_security_policy;
  EXPECT_EQ(policy.find("'nonce-"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos) << policy;
  for (const auto& hash : table.script_hashes("/pdf.html")) EXPECT_NE(policy.find(hash), std::string::npos) << hash;
  // The icon has the shared hashes alone, so an equal count means this page adds none.
  EXPECT_EQ(table.script_hashes("/pdf.html").size(), table.script_hashes("/favicon.ico").size())
      << "no inline script of its own";

  // The document window's route of the same name is still the app's page.
  EXPECT_EQ(assets::serve(table, kPolicy, "/pdf")->key, "/index.html");
}

}  // namespace
