// Pasted images stored in a vault: where they land, what they are called, what is refused, and
// that nothing is replaced or left half-written.

#include "features/notes/image_assets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/test_vault.hpp"

namespace fs = std::filesystem;
namespace notes = fennowick_lib::features::notes::service;
using fennowick_lib::platform::ipc::Bytes;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::TestVault;
using testing::ElementsAre;

namespace {

// A fixed time makes generated names predictable: it is the number at the end of each of them.
constexpr std::int64_t kNow = 1700000000123;
// Four bytes are enough because the content is not checked against the type: the table below
// stores these same bytes as JPEG, GIF and WebP too.
const Bytes kPng{0x89, 'P', 'N', 'G'};

// Leaves the other arguments at their defaults, so each case shows only what it changes. The vault
// id is not needed, because the fixture's store() passes the root folder directly.
notes::WriteImageAssetArgs image_args(std::string note_path, std::string mime_type = "image/png") {
  notes::WriteImageAssetArgs args;
  args.note_path = std::move(note_path);
  args.mime_type = std::move(mime_type);
  return args;
}

// Each test gets a vault of its own, so files stored by one test cannot change the names chosen in
// another.
class ImageAssets : public testing::Test {
 protected:
  fennowick_lib::base::Result<std::string> store(const notes::WriteImageAssetArgs& args, const Bytes& bytes = kPng) {
    return notes::store_image_asset(vault.root, bytes, args, kNow);
  }
  TestVault vault;
};

TEST_F(ImageAssets, ChoosesTheFolderAndTheName) {
  struct Case {
    const char* label;
    notes::WriteImageAssetArgs args;
    const char* path;
  };
  // Takes the arguments by value, changes the copy and returns it, so a case can set optional
  // fields inside the initialiser of a const table.
  auto with = [](notes::WriteImageAssetArgs args, auto change) {
    change(args);
    return args;
  };
  // Unless a case says otherwise, images go to .assets. Generated names are lower-cased,
  // hyphenated and end in the time: "Screen Shot.png" becomes "screen-shot-1700000000123.png".
  // Typed names keep their case and spaces and carry no time. They lose path parts, so "../x.png"
  // becomes "x.png", and gain the image's extension if theirs does not fit it.
  const Case cases[] = {
      {"the pasted file's stem", with(image_args("notes/a.md"), [](auto& a) { a.file_name = "Screen Shot.png"; }),
       ".assets/screen-shot-1700000000123.png"},
      {"the note's stem", image_args("Trip Notes.md", "image/jpeg"), ".assets/trip-notes-1700000000123.jpg"},
      {"a clipboard name's extension is not taken", with(image_args("a.md"), [](auto& a) { a.file_name = "notes.md"; }),
       ".assets/notes-1700000000123.png"},
      {"a typed name", with(image_args("a.md"), [](auto& a) { a.custom_filename = "../x.png"; }), ".assets/x.png"},
      {"a typed name that names a note",
       with(image_args("a.md", "image/gif"), [](auto& a) { a.custom_filename = "a.md"; }), ".assets/a.md.gif"},
      {"beside a nested note",
       with(image_args("a/b/c.md"),
            [](auto& a) {
              a.custom_filename = "pic";
              a.store_with_note = true;
              // Storing beside the note wins over an attachment folder, so this name must not
              // appear in the path.
              a.attachment_folder = "ignored";
            }),
       "a/b/pic.png"},
      {"beside a note at the root",
       with(image_args("c.md"),
            [](auto& a) {
              a.custom_filename = "pic";
              a.store_with_note = true;
            }),
       "pic.png"},
      {"the vault root as attachment folder",
       with(image_args("n/c.md"),
            [](auto& a) {
              a.custom_filename = "pic";
              // An empty folder is not the same as an unset one: empty means the vault root, unset
              // means .assets.
              a.attachment_folder = "";
            }),
       "pic.png"},
      {"an attachment folder",
       with(image_args("c.md", "image/webp"),
            [](auto& a) {
              a.custom_filename = "My Pic";
              a.attachment_folder = "media files";
            }),
       "media files/My Pic.webp"},
  };
  // All cases share one vault, and two of them store pic.png at the root. The second still gets
  // that name, because a typed name replaces an existing image.
  for (const auto& test : cases) {
    auto stored = store(test.args);
    ASSERT_TRUE(stored.ok()) << test.label << ": " << stored.error();
    EXPECT_EQ(*stored, test.path) << test.label;
    // Reading through the returned path shows that it is relative to the vault and names the file
    // that was really written.
    EXPECT_EQ(vault.read(*stored), "\x89PNG") << test.label;
  }
}

TEST_F(ImageAssets, RefusesBadArgumentsAndWritesNothing) {
  fs::create_directories(vault.tmp / "outside");
  fs::create_symlink(vault.tmp / "outside", vault / "linked");
  struct Case {
    const char* label;
    notes::WriteImageAssetArgs args;
    // Null means that only the refusal is checked and not its wording.
    const char* error;
  };
  auto with = [](notes::WriteImageAssetArgs args, auto change) {
    change(args);
    return args;
  };
  auto folder = [&](const char* name) {
    return with(image_args("a.md"), [name](auto& a) { a.attachment_folder = name; });
  };
  // A typed name of dots has nothing left once cleaned, so it is an error instead of a file called
  // ".png". An attachment folder has to be a single plain name: separators, a leading ".." and the
  // names .git and .fennowick are refused, as is a link, even though it lies inside the vault.
  const Case cases[] = {
      {"a note path leaving the vault", image_args("../a.md"), nullptr},
      {"an absolute note path", image_args("/etc/a.md"), nullptr},
      {"a note below a link", image_args("linked/a.md"), "note path contains symlink component"},
      {"an empty typed name", with(image_args("a.md"), [](auto& a) { a.custom_filename = "..."; }),
       "invalid custom filename"},
      {"a nested attachment folder", folder("img/2024"), "invalid attachment folder name"},
      {"a backslash", folder("img\\2024"), "invalid attachment folder name"},
      {"a leading ..", folder("..x"), "invalid attachment folder name"},
      {"the repository", folder(".git"), "invalid attachment folder name"},
      {"the vault's settings", folder(".fennowick"), "invalid attachment folder name"},
      {"the dot folder", folder("."), nullptr},
      {"a linked attachment folder", folder("linked"), "note path contains symlink component"},
  };
  for (const auto& test : cases) {
    auto stored = store(test.args);
    ASSERT_FALSE(stored.ok()) << test.label << " stored " << *stored;
    if (test.error != nullptr) EXPECT_EQ(stored.error(), test.error) << test.label;
  }
  // Checked after all cases: a refusal must come before any folder is created, so not even .assets
  // exists. Only the link made by the test is left.
  EXPECT_THAT(TempFolder::names_in(vault.root), ElementsAre("linked")) << "no folder or file was made";
  EXPECT_TRUE(TempFolder::names_in(vault.tmp / "outside").empty());
  // Goes through the entry point that looks the vault up by its id, which store() bypasses.
  EXPECT_EQ(notes::write_image_asset_sync(vault.app, kPng,
                                          [] {
                                            auto args = image_args("a.md");
                                            args.vault_id = "no such vault";
                                            return args;
                                          }())
                .error(),
            "vault not found");
}

TEST_F(ImageAssets, GeneratedNamesNeverReplaceAFileTypedNamesReplaceTheirImage) {
  // Takes the very name that the first paste below would generate.
  vault.write(".assets/shot-1700000000123.png", "earlier");
  auto args = image_args("a.md");
  args.file_name = "shot.png";
  // The plain name is taken, so this paste gets -1 and the next one -2. The number goes before the
  // extension.
  auto first = store(args, Bytes{'1'});
  auto second = store(args, Bytes{'2'});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, ".assets/shot-1700000000123-1.png");
  EXPECT_EQ(*second, ".assets/shot-1700000000123-2.png");
  EXPECT_EQ(vault.read(".assets/shot-1700000000123.png"), "earlier");
  EXPECT_EQ(vault.read(*first), "1");

  // The clipboard name is still set in args, so this also shows that a typed name takes precedence
  // over it.
  args.custom_filename = "shot-1700000000123.png";
  auto typed = store(args, Bytes{'3'});
  ASSERT_TRUE(typed.ok()) << typed.error();
  EXPECT_EQ(*typed, ".assets/shot-1700000000123.png");
  EXPECT_EQ(vault.read(*typed), "3") << "the typed name replaces the earlier image";
  // The earlier file, now replaced, and the two numbered ones make three. A leftover temporary
  // file would be a fourth.
  EXPECT_EQ(TempFolder::names_in(vault / ".assets").size(), 3u) << "no temporary file left";
}

TEST_F(ImageAssets, PastesRacingForOneNameEachKeepTheirImage) {
  constexpr int kPastes = 6;
  std::vector<std::string> paths(kPastes);
  {
    // The inner block ends the life of these threads, and a jthread joins when destroyed, so paths
    // is read only after every paste has finished.
    std::vector<std::jthread> pastes;
    for (int i = 0; i < kPastes; ++i) {
      pastes.emplace_back([&, i] {
        // All pastes ask for the same name at the same time, but each has its own byte, so an
        // image overwritten by another shows up when it is read back.
        auto stored = store(image_args("a.md"), Bytes{static_cast<unsigned char>('a' + i)});
        // No lock is needed: the vector has its full size before the threads start, and each
        // thread writes only its own element.
        paths[i] = stored.ok() ? *stored : "failed: " + stored.error();
      });
    }
  }
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), static_cast<std::size_t>(kPastes));
  for (int i = 0; i < kPastes; ++i) EXPECT_EQ(vault.read(paths[i]), std::string(1, static_cast<char>('a' + i)));
}

TEST_F(ImageAssets, LongNamesAreCutToFitTheFileSystem) {
  std::string wide;
  // Six bytes per round in UTF-8, since each accented letter takes two, so 900 bytes in all.
  for (int i = 0; i < 150; ++i) wide += "\u00e9t\u00e9 ";
  auto args = image_args("a.md");
  args.custom_filename = wide;
  auto typed = store(args);
  ASSERT_TRUE(typed.ok()) << typed.error();
  std::string name = fs::path(*typed).filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".png"));
  EXPECT_EQ(vault.read(*typed), "\x89PNG");

  // Without this the typed name would still win and no name would be generated.
  args.custom_filename.reset();
  args.file_name = std::string(300, 'x') + ".png";
  auto generated = store(args);
  // Same arguments and same time, so this name needs a number as well, and the stem has to make
  // room for it within the 255 bytes.
  auto again = store(args);
  ASSERT_TRUE(generated.ok() && again.ok());
  EXPECT_NE(*generated, *again);
  for (const auto& path : {*generated, *again}) {
    EXPECT_LE(fs::path(path).filename().string().size(), 255u) << path;
  }
}

}  // namespace
