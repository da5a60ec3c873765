// How pasted images are named: the stem, the extension and a typed name.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text/utf8.hpp"
#include "features/notes/image_naming.hpp"

namespace naming = fennowick_lib::features::notes::image_naming;

TEST(ImageNaming, SanitizeStem) {
  // Letters are lower-cased, spaces become hyphens and characters outside ASCII are dropped, so an
  // accented word loses a letter. Hyphens at the ends go, while inner doubles stay. When nothing
  // is left the stem is "image", so a name never starts with its extension.
  const std::pair<std::string, std::string> cases[] = {
      {"My Photo (1)", "my-photo-1"},
      {"a - b", "a--b"},
      {"--Draft__v2--", "draft__v2"},
      {"\u65e5\u672c\u8a9e", "image"},
      {"caf\u00e9 au lait", "caf-au-lait"},
      {"", "image"},
      {"...", "image"},
      {"Trip Notes", "trip-notes"},
  };
  for (const auto& [text, stem] : cases) EXPECT_EQ(naming::sanitize_stem(text), stem) << text;
}

TEST(ImageNaming, ExtensionAlwaysNamesTheMimeTypesKind) {
  struct Case {
    const char* mime;
    std::optional<std::string_view> file_name;
    const char* extension;
  };
  // The type is compared without regard to case and without parameters such as "; q=1". A
  // clipboard extension of the same kind is kept in lower case, so "Shot.JPEG" gives "jpeg" where
  // no name gives "jpg". Names with no usable extension, such as "photo.", fall back to the type's
  // own.
  const Case cases[] = {
      {"image/jpeg", "Shot.JPEG", "jpeg"},
      {"IMAGE/PNG", std::nullopt, "png"},
      // The clipboard's own name lends its extension only when it names the same kind.
      {"image/png", "Shot.JPEG", "png"},
      {"image/png", "notes.md", "png"},
      {"image/gif", "page.HTML", "gif"},
      {"image/jpeg", "a.jpg", "jpg"},
      {"image/jpeg", std::nullopt, "jpg"},
      {"image/gif", std::nullopt, "gif"},
      {"image/webp", std::nullopt, "webp"},
      {"image/svg+xml", std::nullopt, "svg"},
      {"image/bmp", std::nullopt, "bmp"},
      {"image/tiff", std::nullopt, "tiff"},
      {"image/tiff", "scan.TIF", "tif"},
      {"image/avif", std::nullopt, "avif"},
      {"image/jpg", std::nullopt, "jpg"},
      {"image/png; q=1", std::nullopt, "png"},
      {"image/gif", ".png", "gif"},
      {"image/webp", "photo.", "webp"},
      {"image/gif", "dir.d/..", "gif"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(naming::image_extension(test.mime, test.file_name), test.extension)
        << test.mime << " " << test.file_name.value_or("(none)");
  }
}

// Clipboards and browsers often send no type or a generic one: the first bytes tell the type.
TEST(ImageNaming, AnUntypedImageIsNamedForWhatItsBytesShow) {
  using namespace std::string_view_literals;
  struct Case {
    const char* mime;
    // A string_view built with the sv suffix keeps the length of the literal. Several samples
    // contain zero bytes, and a plain C string would end at the first one.
    std::string_view content;
    const char* extension;
  };
  // The bytes are consulted only when the type names no image. The SVG sample has a byte order
  // mark, white space and an XML declaration before its tag, all of which have to be skipped to
  // find it.
  const Case cases[] = {
      {"application/octet-stream", "\xff\xd8\xff\xe0\0\x10JFIF"sv, "jpg"},
      {"", "\x89PNG\r\n\x1a\n\0\0"sv, "png"},
      {"application/octet-stream", "GIF89a\x01\0"sv, "gif"},
      {"application/octet-stream", "RIFF\x10\0\0\0WEBPVP8 "sv, "webp"},
      {"application/octet-stream", "II*\0\x08\0\0\0"sv, "tiff"},
      {"application/octet-stream", "MM\0*\0\0\0\x08"sv, "tiff"},
      {"application/octet-stream",
       "\0\0\0\x1c"
       "ftypavif\0\0\0\0"sv,
       "avif"},
      {"application/octet-stream", "BM\x36\0\0\0"sv, "bmp"},
      {"text/plain", "\xef\xbb\xbf\n  <?xml version=\"1.0\"?>\n<svg xmlns=\"x\"/>"sv, "svg"},
      {"application/octet-stream", "<svg width=\"1\"/>"sv, "svg"},
      // Nothing known: the long-standing default.
      {"application/octet-stream", "plain words"sv, "png"},
      {"application/octet-stream", ""sv, "png"},
      // A named image type wins over the bytes.
      {"image/png", "\xff\xd8\xff\xe0"sv, "png"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(naming::mime_extension(test.mime, test.content), test.extension) << test.mime;
  }
  // The literal is split because a hex escape takes every hex digit that follows: "\x10Exif" would
  // swallow the E.
  std::string_view jpeg =
      "\xff\xd8\xff\xe1\0\x10"
      "Exif"sv;
  EXPECT_EQ(naming::default_image_file_name("clip", "n.md", "application/octet-stream", 9, jpeg), "clip-9.jpg");
  // The bytes say JPEG, so the typed .JPG already fits and keeps its case. On the next line .png
  // does not fit and .jpg is appended after it.
  EXPECT_EQ(*naming::custom_image_file_name("photo.JPG", "application/octet-stream", jpeg), "photo.JPG");
  EXPECT_EQ(*naming::custom_image_file_name("photo.png", "application/octet-stream", jpeg), "photo.png.jpg");
}

TEST(ImageNaming, TypedNamesAlwaysEndInTheImagesOwnExtension) {
  struct Case {
    const char* typed;
    const char* mime;
    const char* name;
  };
  // Separators are removed and not used to split a path, so "a\b/c.gif" becomes "abc.gif". An
  // extension that does not fit is kept and followed by the right one. "photo." keeps its dot too,
  // which gives "photo..png".
  const Case cases[] = {
      {"../x.png", "image/png", "x.png"},
      {"a\\b/c.gif", "image/gif", "abc.gif"},
      {"shot", "image/png", "shot.png"},
      {"photo.JPG", "image/jpeg", "photo.JPG"},
      {"photo.jpeg", "image/jpeg", "photo.jpeg"},
      {"scan.tif", "image/tiff", "scan.tif"},
      {"shot.avif", "image/avif", "shot.avif"},
      {"photo.", "image/png", "photo..png"},
      {"My Shot 1", "image/webp", "My Shot 1.webp"},
      // A typed name can never replace the note or another file that is not this image's kind.
      {"Trip Notes.md", "image/png", "Trip Notes.md.png"},
      {"script.sh", "image/gif", "script.sh.gif"},
      {"shot.png", "image/jpeg", "shot.png.jpg"},
      {"shot.png", "application/octet-stream", "shot.png"},
  };
  for (const auto& test : cases) {
    // No content is passed, so the type alone decides. An unknown type counts as PNG, which is why
    // "shot.png" stays as it is in the last case.
    auto name = naming::custom_image_file_name(test.typed, test.mime);
    ASSERT_TRUE(name.ok()) << test.typed;
    EXPECT_EQ(*name, test.name) << test.typed;
  }
  // Each of these is empty once dots and separators are gone, and is refused, not replaced by a
  // default name.
  for (const char* typed : {"...", "", "/", "\\./", ".."}) {
    auto name = naming::custom_image_file_name(typed, "image/png");
    ASSERT_FALSE(name.ok()) << typed;
    EXPECT_EQ(name.error(), "invalid custom filename") << typed;
  }
}

TEST(ImageNaming, DefaultNamesCarryTheStemAndTheTime) {
  EXPECT_EQ(naming::default_image_file_name("Screen Shot.png", "notes/a.md", "image/png", 1700000000123),
            "screen-shot-1700000000123.png");
  // Without a clipboard name the stem comes from the note, with its folders and extension removed.
  EXPECT_EQ(naming::default_image_file_name(std::nullopt, "/home/u/Trip Notes.md", "image/png", 5), "trip-notes-5.png");
  // With no name at all the stem is "image", and a negative time is written as 0, so no second
  // hyphen appears.
  EXPECT_EQ(naming::default_image_file_name(std::nullopt, "", "image/gif", -3), "image-0.gif");
  // A clipboard name that is not UTF-8 is treated as if there were none: the stem falls back to
  // the note's, "n".
  std::string invalid_utf8 = "\xff\xfe.png";
  EXPECT_EQ(naming::default_image_file_name(invalid_utf8, "n.md", "image/jpeg", 1), "n-1.jpg");
  EXPECT_EQ(naming::default_image_file_name("index.html", "n.md", "image/png", 2), "index-2.png");
  // The typed name comes before the clipboard's and gets no time. With neither, the name is
  // generated from the note.
  EXPECT_EQ(*naming::image_file_name(std::string("shot"), std::string("x.gif"), "n.md", "image/png", 1), "shot.png");
  EXPECT_EQ(*naming::image_file_name(std::nullopt, std::nullopt, "n.md", "image/png", 1), "n-1.png");
}

TEST(ImageNaming, NamesFitTheFileNameLimitWithoutSplittingACharacter) {
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\u00e9";  // two bytes each
  std::string long_ascii(400, 'a');
  struct Case {
    std::string name;
    const char* ends_with;
  };
  // The last case starts from a name already cut to the limit, so adding "-12" has to shorten the
  // stem again and not the number or the extension.
  const Case cases[] = {
      {*naming::custom_image_file_name(wide, "image/png"), ".png"},
      {*naming::custom_image_file_name(wide + ".JPG", "image/jpeg"), ".JPG"},
      {*naming::custom_image_file_name(long_ascii + ".md", "image/gif"), ".gif"},
      {naming::default_image_file_name(long_ascii + ".png", "n.md", "image/png", 1700000000123), "-1700000000123.png"},
      {naming::numbered_file_name(naming::default_image_file_name(long_ascii, "n.md", "image/png", 7), 12), "-12.png"},
  };
  for (const auto& test : cases) {
    EXPECT_LE(test.name.size(), 255u) << test.name;
    // The slack is for characters that cannot be split: with ".png" 251 bytes remain, which hold
    // 125 two-byte letters, so the name ends up at 254.
    EXPECT_GE(test.name.size(), 250u) << "cut no more than needed: " << test.name;
    EXPECT_TRUE(test.name.ends_with(test.ends_with)) << test.name;
    EXPECT_TRUE(fennowick_lib::base::text::is_valid_utf8(test.name)) << test.name;
  }
  EXPECT_EQ(naming::fit_file_name("short", ".png"), "short.png");
  // Zero means the first attempt and leaves the name unchanged. Other numbers go between the stem
  // and the extension.
  EXPECT_EQ(naming::numbered_file_name("shot-5.png", 0), "shot-5.png");
  EXPECT_EQ(naming::numbered_file_name("shot-5.png", 3), "shot-5-3.png");
}
