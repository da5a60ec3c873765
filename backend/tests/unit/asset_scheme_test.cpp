/*
 * Drives the asset URL handler against real files in a temporary folder and checks the status,
 * type, range and bytes it answers. The fixture lays out a vault, a registered single folder and
 * an unregistered one, fresh for each fixture test. Requests go through respond, and served_body
 * flattens an answer to one line that the case tables compare. Vault URLs carry a vault id listed
 * in the saved store; folder URLs carry a percent-encoded absolute path that has to name a known
 * root. The last test checks the table of types by name and needs no files.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "features/notes/asset_roots.hpp"
#include "features/workspace/service.hpp"
#include "shared/storage/asset_scheme.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace workspace = fennowick_lib::features::workspace::service;
namespace storage = fennowick_lib::shared::storage;
namespace fs = std::filesystem;
using fennowick_lib::base::storage::FileDescriptor;
using fennowick_lib::platform::SchemeRequest;
using fennowick_lib::platform::SchemeResponse;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

namespace {

// Asks for the known roots on each call, so a root registered between two requests counts for the
// second. An empty `range` still sends a Range header; only nullopt leaves it out.
SchemeResponse respond(FakeApp& app, const std::string& url, std::optional<std::string> range = std::nullopt) {
  SchemeRequest request;
  request.method = "GET";
  request.uri = url;
  if (range) request.headers.add("Range", *range);
  return storage::handle_asset_request(request, fennowick_lib::features::notes::service::asset_roots(app));
}

// The bytes of a body answered as a part of an open file.
std::string file_body(const SchemeResponse& response) {
  // Refusals such as 404 carry no open file and give an empty text.
  if (!response.file) return {};
  std::string bytes(response.file->length, '\0');
  // pread takes the offset as an argument, so reading a part does not move the position of the
  // open file.
  ssize_t got =
      ::pread(response.file->file->get(), bytes.data(), bytes.size(), static_cast<off_t>(response.file->offset));
  // A failed read becomes an empty text, and a short one loses the zero bytes the string was
  // filled with.
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

// "200 image/png <body>" (with "bytes a-b/size" after the type for a part), or the bare status.
std::string served_body(FakeApp& app, const std::string& url, std::optional<std::string> range = std::nullopt) {
  SchemeResponse response = respond(app, url, std::move(range));
  std::string line = std::to_string(response.status);
  if (auto type = response.headers.get("Content-Type")) line += " " + std::string(*type);
  if (auto part = response.headers.get("Content-Range")) line += " " + std::string(*part);
  // Checked on errors too, so a handler that copied a file into the body fails here even when the
  // line itself matches.
  EXPECT_TRUE(response.body.empty()) << "files are answered open, never read whole";
  // An empty body adds no trailing space, which lets a refusal compare equal to a bare "404".
  if (auto bytes = file_body(response); !bytes.empty()) line += " " + bytes;
  return line;
}

// Encodes slashes as well, so an absolute path becomes a single segment of a folder URL: "/tmp/x"
// turns into "%2Ftmp%2Fx".
std::string percent_encoded(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The byte has to be unsigned: 0xC3 then splits into 12 and 3 and gives "%C3", where a negative
  // char would index outside `digits` and be invalid for isalnum.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

class AssetScheme : public testing::Test {
 protected:
  // Builds the tree first, then saves the store and registers the single folder. The vault is only
  // listed in the store and is not yet a known root, a state one of the tests starts from.
  void SetUp() override {
    app.set_app_data_dir(tmp / "data");
    app.manage_new<workspace::RootRegistry>();
    fs::create_directories(vault / "img");
    fs::create_directories(vault / ".hidden");
    fs::create_directories(tmp / "single");
    fs::create_directories(tmp / "elsewhere");
    // The files hold different short texts, so the compared line shows which file was really
    // served.
    write_text(vault / "img" / "a b.png", "PNGDATA");
    write_text(vault / "img" / "UPPER.PNG", "UP");
    write_text(vault / "img" / "icon.svg", "<svg/>");
    write_text(vault / "img" / "photo.JPG", "JPG");
    write_text(vault / "img" / "page.html", "<script>");
    write_text(vault / "noext", "raw");
    write_text(vault / "b.bin", "BIN");
    write_text(vault / ".hidden" / "h.png", "H");
    // The two escaped bytes are the UTF-8 form of one accented letter, requested in the URL as
    // "caf%C3%A9.png".
    write_text(vault / "caf\xC3\xA9.png", "UTF");
    write_text(tmp / "secret.png", "SECRET");
    write_text(tmp / "single" / "pic.gif", "GIF");
    write_text(tmp / "elsewhere" / "other.gif", "OTHER");
    // This link stays inside the vault and is served with the type of its target, b.bin, not of
    // its own .png name. The next two lead out of the vault, one to a file and one to a folder,
    // and requests through them get 403.
    fs::create_symlink(vault / "b.bin", vault / "img" / "alias.png");
    fs::create_symlink(tmp / "secret.png", vault / "img" / "escape.png");
    fs::create_directory_symlink(tmp / "elsewhere", vault / "out");
    ::mkfifo((vault / "img" / "pipe.png").c_str(), 0600);

    storage::VaultStore store;
    store.vaults.push_back(storage::VaultEntry{storage::Vault{vault_id, vault.string(), "vault", 1}, 1});
    fs::create_directories(tmp / "data" / "fennowick");
    // The vault's id in a URL is resolved through this saved list, as the setup registers no root
    // under that id.
    ASSERT_TRUE(storage::save_store_at(tmp / "data" / "fennowick" / "vaults.json", store).ok());
    workspace::register_root(app, storage::vault_id_for_path((tmp / "single").string()), tmp / "single");
  }

  // Declared first because `vault` and `vault_id` are built from it. It is also destroyed last,
  // after the app that points into it.
  TempFolder tmp;
  FakeApp app;
  fs::path vault = tmp / "vault";
  std::string vault_id = storage::vault_id_for_path((tmp / "vault").string());
};

}  // namespace

// In this table 400 means the URL itself is malformed, 403 that the path or folder is not allowed,
// and 404 that the vault is unknown or the name is no regular file. A vault is looked up before
// its path is judged, so "../x" under an unknown vault gives 404 and not 403.
TEST_F(AssetScheme, AnswersEachUrlWithItsStatus) {
  std::string v = "fennowick-asset://vault/" + vault_id + "/";
  // The folder path is encoded so that its own slashes do not end the folder part of the URL.
  std::string single = "fennowick-asset://folder/" + percent_encoded((tmp / "single").string()) + "/";
  struct Case {
    std::string url;
    std::string expected;
  };
  // Paths are judged after decoding: "img/..%2F..%2Fsecret.png" becomes "img/../../secret.png",
  // climbs out and gets 403 although the file exists. A "." is accepted inside a path but not at
  // its start. A query is taken as part of the name, hence 404 for "?v=2". The words vault and
  // folder are case-sensitive, while missing or extra slashes after the scheme, and even a
  // repeated scheme, are tolerated.
  const Case cases[] = {
      {v + "img/a%20b.png", "200 image/png PNGDATA"},
      {v + "img/UPPER.PNG", "200 image/png UP"},
      {v + "img/icon.svg", "200 image/svg+xml <svg/>"},
      {v + "img/photo.JPG", "200 image/jpeg JPG"},
      {v + "noext", "200 application/octet-stream raw"},
      {v + "img/page.html", "200 application/octet-stream <script>"},
      {v + "img/alias.png", "200 application/octet-stream BIN"},
      {v + ".hidden/h.png", "200 image/png H"},
      {v + "img/./a%20b.png", "200 image/png PNGDATA"},
      {v + "caf%C3%A9.png", "200 image/png UTF"},
      {v + "img%2Fa%20b.png", "200 image/png PNGDATA"},
      {v + "img/missing.png", "404"},
      {v + "img/a%20b.png?v=2", "404"},
      {v + "", "404"},
      {v + "img", "404"},
      {v + "img/pipe.png", "404"},
      {v + "../secret.png", "403"},
      {v + "img/..%2F..%2Fsecret.png", "403"},
      {v + "/img/a%20b.png", "403"},
      {v + "./noext", "403"},
      {v + "img/escape.png", "403"},
      {v + "out/other.gif", "403"},
      {v + "img%00.png", "403"},
      {"fennowick-asset://vault/" + vault_id, "400"},
      {"fennowick-asset://vault/" + std::string(64, '0') + "/img/a%20b.png", "404"},
      {"fennowick-asset://vault/" + std::string(64, '0') + "/../x", "404"},
      {"fennowick-asset://VAULT/" + vault_id + "/noext", "400"},
      {"fennowick-asset://Folder/x/y", "400"},
      {"fennowick-asset://other/x/y", "400"},
      {"fennowick-asset:", "400"},
      {"fennowick-asset:vault/" + vault_id + "/noext", "200 application/octet-stream raw"},
      {"fennowick-asset://fennowick-asset://vault/" + vault_id + "/noext", "200 application/octet-stream raw"},
      {"fennowick-asset:///vault/" + vault_id + "/noext", "200 application/octet-stream raw"},
      {single + "pic.gif", "200 image/gif GIF"},
      {single + "../secret.png", "403"},
      {"fennowick-asset://folder/" + percent_encoded((tmp / "single" / "." / "").string()) + "/pic.gif",
       "200 image/gif GIF"},
      {"fennowick-asset://folder/" + percent_encoded("relative/folder") + "/pic.gif", "400"},
      {"fennowick-asset://folder//pic.gif", "400"},
      {"fennowick-asset://folder/" + percent_encoded((tmp / "nowhere").string()) + "/pic.gif", "403"},
      {"fennowick-asset://folder/" + percent_encoded((tmp / "elsewhere").string()) + "/other.gif", "403"},
      {"fennowick-asset://folder/" + percent_encoded(tmp.path().string()) + "/secret.png", "403"},
      {"fennowick-asset://folder/" + percent_encoded("/") + "/etc/passwd", "403"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_body(app, c.url), c.expected) << c.url;
}

TEST_F(AssetScheme, ServesAVaultFolderOnlyOnceItIsAKnownRoot) {
  std::string url = "fennowick-asset://folder/" + percent_encoded(vault.string()) + "/noext";
  EXPECT_EQ(served_body(app, url), "403");
  // Looking the vault up by its id is what makes its folder a known root: the same URL gives 403
  // before this call and 200 after it.
  ASSERT_TRUE(workspace::vault_path(app, vault_id).ok());
  EXPECT_EQ(served_body(app, url), "200 application/octet-stream raw");
  // A link to a known root names the same folder.
  fs::create_directory_symlink(vault, tmp / "vault-link");
  // The link's own path was never registered, so this passes only if the folder is resolved before
  // it is compared with the roots.
  EXPECT_EQ(served_body(app, "fennowick-asset://folder/" + percent_encoded((tmp / "vault-link").string()) + "/noext"),
            "200 application/octet-stream raw");
}

TEST_F(AssetScheme, NeverReadsDevicesOrWaitsForAPipe) {
  // Even a root the program knows serves regular files only.
  workspace::register_root(app, "dev", "/dev");
  // The requests run on another thread because opening a pipe nobody writes to can block; this
  // thread can then time the wait and name the failure.
  auto answer = std::async(std::launch::async, [this] {
    // "%2Fdev" decodes to the root registered above, so the 404 comes from the kind of file; an
    // unknown root would give 403.
    return served_body(app, "fennowick-asset://folder/%2Fdev/zero") + " " +
           served_body(app, "fennowick-asset://folder/%2Fdev/null") + " " +
           served_body(app, "fennowick-asset://vault/" + vault_id + "/img/pipe.png");
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the request blocked";
  EXPECT_EQ(answer.get(), "404 404 404");
}

// Ends are inclusive and clipped to the file: "bytes=-3" starts at 7 - 3 = 4 and ends at 6, and
// "bytes=5-100" ends at 6. A start at or past 7, or a suffix of zero bytes, gives 416 with the
// size. A range that is reversed, multiple, in another unit or unreadable is ignored and the whole
// file is sent with 200; a number too large for 64 bits counts as unreadable.
TEST_F(AssetScheme, AnswersTheByteRangeAskedFor) {
  std::string url = "fennowick-asset://vault/" + vault_id + "/img/a%20b.png";
  struct Case {
    const char* range;
    const char* expected;
  };
  // The file holds the 7 bytes "PNGDATA".
  const Case cases[] = {
      {"bytes=0-3", "206 image/png bytes 0-3/7 PNGD"},
      {"bytes=2-", "206 image/png bytes 2-6/7 GDATA"},
      {"bytes=-3", "206 image/png bytes 4-6/7 ATA"},
      {"bytes=5-100", "206 image/png bytes 5-6/7 TA"},
      {"bytes=-100", "206 image/png bytes 0-6/7 PNGDATA"},
      {" bytes=6-6 ", "206 image/png bytes 6-6/7 A"},
      {"bytes=7-", "416 bytes */7"},
      {"bytes=7-9", "416 bytes */7"},
      {"bytes=-0", "416 bytes */7"},
      {"bytes=3-1", "200 image/png PNGDATA"},
      {"bytes=0-1,3-4", "200 image/png PNGDATA"},
      {"items=0-1", "200 image/png PNGDATA"},
      {"bytes=x-1", "200 image/png PNGDATA"},
      {"bytes=99999999999999999999-", "200 image/png PNGDATA"},
      {"", "200 image/png PNGDATA"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_body(app, url, c.range), c.expected) << c.range;
  // A full answer announces that ranges are supported, without having been asked for one.
  EXPECT_EQ(respond(app, url).headers.get("Accept-Ranges"), "bytes");
  // A range does not change a refusal: the path is judged the same way with or without it.
  EXPECT_EQ(served_body(app, "fennowick-asset://vault/" + vault_id + "/img/missing.png", "bytes=0-1"), "404");
  EXPECT_EQ(served_body(app, "fennowick-asset://vault/" + vault_id + "/../secret.png", "bytes=0-1"), "403");
}

TEST_F(AssetScheme, AnswersALargeFileOpenWithoutReadingIt) {
  constexpr std::uint64_t kSize = 300ull * 1024 * 1024;
  {
    // The inner block closes the file before it is requested.
    FileDescriptor file(::open((vault / "film.mp4").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid());
    // Writing only the last three bytes sets the full length and leaves a hole before them, so the
    // test need not write 300 MiB.
    ASSERT_EQ(::pwrite(file.get(), "END", 3, static_cast<off_t>(kSize - 3)), 3);
  }
  std::string url = "fennowick-asset://vault/" + vault_id + "/film.mp4";
  // Uses respond and not served_body, which would read the whole 300 MiB into a string.
  SchemeResponse whole = respond(app, url);
  EXPECT_EQ(whole.status, 200);
  ASSERT_TRUE(whole.file);
  EXPECT_EQ(whole.file->offset, 0u);
  EXPECT_EQ(whole.file->length, kSize);
  EXPECT_TRUE(whole.body.empty());
  // The size is 300 * 1024 * 1024 = 314572800, so the last three bytes are 314572797 to 314572799.
  EXPECT_EQ(served_body(app, url, "bytes=-3"), "206 video/mp4 bytes 314572797-314572799/314572800 END");
}

// The page would spend seconds decoding a picture that large: it is refused, whole or in part,
// by its type or its first bytes; one at the limit, and a large file of another kind, are served.
TEST_F(AssetScheme, RefusesAnImageTooLargeToDecodeAtOnce) {
  // Creates a file of the given length without writing data. It reads back as zero bytes, so no
  // picture signature is present and only the name can mark it as an image. A failed ASSERT in
  // here leaves the lambda, not the test.
  auto sparse = [&](const std::string& name, std::uint64_t size) {
    FileDescriptor file(::open((vault / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(size)), 0);
  };
  // One byte over the limit; edge.png below sits exactly on it and is still served.
  sparse("big.png", storage::kInlineImageLimit + 1);
  sparse("BIG.JPG", 300ull << 20);
  sparse("edge.png", storage::kInlineImageLimit);
  sparse("data.bin", 300ull << 20);
  // A picture under another name, as a note's own HTML may name it.
  sparse("disguised.dat", 300ull << 20);
  {
    // Opened without O_TRUNC, so the 300 MiB length stays and only the first eight bytes change to
    // the PNG signature.
    FileDescriptor file(::open((vault / "disguised.dat").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_EQ(::pwrite(file.get(), "\x89PNG\r\n\x1a\n", 8, 0), 8);
  }
  std::string base = "fennowick-asset://vault/" + vault_id + "/";
  EXPECT_EQ(respond(app, base + "big.png").status, 413);
  EXPECT_EQ(respond(app, base + "big.png", "bytes=0-9").status, 413);
  EXPECT_EQ(respond(app, base + "BIG.JPG").status, 413);
  EXPECT_EQ(respond(app, base + "edge.png").status, 200);
  // Has the same length as disguised.dat, which differs only in its first eight bytes and is
  // refused.
  EXPECT_EQ(respond(app, base + "data.bin").status, 200);
  EXPECT_EQ(respond(app, base + "disguised.dat").status, 413);
}

// The size of a picture the page was refused is told for a vault's file and a single file's
// neighbour alike, and only for what the scheme would serve.
TEST_F(AssetScheme, TellsTheSizeOfWhatItWouldServe) {
  // Both pictures are far over the inline limit, so their sizes have to be told although a request
  // for the content would get 413.
  for (const fs::path& big : {vault / "big.png", tmp / "single" / "big.png"}) {
    FileDescriptor file(::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::ftruncate(file.get(), 300 << 20), 0);
  }
  std::string v = "fennowick-asset://vault/" + vault_id + "/";
  std::string single = "fennowick-asset://folder/" + percent_encoded((tmp / "single").string()) + "/";
  struct Case {
    std::string url;
    // No value means that asking for the size has to fail.
    std::optional<std::uint64_t> size;
  };
  const Case cases[] = {
      {v + "big.png", 300u << 20},
      {single + "big.png", 300u << 20},
      {v + "img/a%20b.png", 7},
      {single + "pic.gif", 3},
      {v + "img/escape.png", std::nullopt},  // a link out of the vault
      {v + "img/pipe.png", std::nullopt},
      {v + "missing.png", std::nullopt},
      {"fennowick-asset://folder/" + percent_encoded((tmp / "elsewhere").string()) + "/other.gif", std::nullopt},
      {"fennowick-asset://vault/unknown/big.png", std::nullopt},
  };
  for (const auto& c : cases) {
    auto size = fennowick_lib::features::notes::service::read_asset_size_sync(app, c.url);
    if (c.size) {
      // The streamed error text is evaluated only when the assertion fails, so error() is not
      // called on a good result.
      ASSERT_TRUE(size.ok()) << c.url << ": " << size.error();
      EXPECT_EQ(*size, *c.size) << c.url;
    } else {
      EXPECT_FALSE(size.ok()) << c.url;
    }
  }
}

// The extension is matched without regard to case. Names outside the table, among them .html and
// .js, fall back to application/octet-stream, and ".png" counts as a name without an extension.
TEST(AssetMimeTypes, ComeFromTheFixedTable) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"a.png", "image/png"},
      {"a.JPEG", "image/jpeg"},
      {"a.jpg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"a.svg", "image/svg+xml"},
      {"a.avif", "image/avif"},
      {"a.bmp", "image/bmp"},
      {"a.ico", "image/x-icon"},
      {"a.tif", "image/tiff"},
      {"a.TIFF", "image/tiff"},
      {"a.pdf", "application/pdf"},
      {"a.mp4", "video/mp4"},
      {"a.html", "application/octet-stream"},
      {"a.js", "application/octet-stream"},
      {"noext", "application/octet-stream"},
      {".png", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::asset_mime_type(c.path), c.type) << c.path;
}
