/*
 * Pins down how a note path given as text becomes a place on disk, with the exact error for each
 * path turned away. The fixture builds a vault reached through a link, holding links that lead
 * inside and outside, and three tests run tables of paths over it. Reads follow links while the
 * result stays in the vault, writes refuse a link on the way, and a rename target has its folder
 * resolved but its last name left alone. The path_outcome overloads flatten results into strings,
 * so a table row can hold a path or an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "features/notes/changes.hpp"
#include "features/notes/service.hpp"
#include "support/temp_folder.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

namespace {

constexpr const char* escapes = "note path escapes vault";
constexpr const char* invalid = "note path contains invalid segments";
constexpr const char* through_link = "note path contains symlink component";

// A vault reached through a link to it, with a sibling whose name begins with the vault's own
// and links inside it that point in and out.
class VaultPaths : public testing::Test {
 protected:
  // The files outside the vault really exist, so a path that slips out would resolve without
  // trouble and show up as a wrong outcome, not as a missing file.
  void SetUp() override {
    fs::create_directories(real / "a" / "b");
    fs::create_directories(tmp / "vault-sibling");
    write_text(real / "a" / "b" / "c.md", "# C");
    write_text(real / "top.md", "top");
    write_text(tmp / "outside.md", "secret");
    write_text(tmp / "vault-sibling" / "x.md", "secret");
    fs::create_directory_symlink(real, vault);
    fs::create_symlink(tmp / "outside.md", real / "out.md");
    fs::create_directory_symlink(tmp / "vault-sibling", real / "out-dir");
    fs::create_symlink(real / "top.md", real / "in.md");
    fs::create_directory_symlink(real / "a", real / "in-dir");
    // A relative link is resolved from the folder that holds it: from `real`, `../vault-sibling`
    // is the same folder `out-dir` leads to.
    fs::create_symlink("../vault-sibling", real / "relative-out");
  }

  TempFolder tmp;
  // Both paths are built from `tmp`, and members are initialised in the order they are declared,
  // so `tmp` has to stay first.
  fs::path real = tmp / "vault";
  fs::path vault = tmp / "link-to-vault";
};

std::string path_outcome(const fennowick_lib::base::Result<fs::path>& result) {
  return result ? result->string() : "error: " + result.error();
}

std::string path_outcome(const fennowick_lib::base::Result<notes::ChangeEntry>& result) {
  return result ? result->absolute().string() : "error: " + result.error();
}

// Where the opened folder lies, as the system names it, with the entry's name.
std::string path_outcome(const fennowick_lib::base::Result<notes::OpenedEntry>& result) {
  if (!result) return "error: " + result.error();
  // The link under /proc/self/fd exists while the descriptor is open, so `result` has to keep the
  // folder open until it is read. An outcome with a path therefore also proves that the folder
  // exists.
  return (fs::read_symlink("/proc/self/fd/" + std::to_string(result->folder.get())) / result->name).string();
}

}  // namespace

TEST_F(VaultPaths, ReadsResolveInsideTheCanonicalRootOrAreRefused) {
  struct Case {
    std::string path;
    std::string expected;
  };
  // A dot segment is dropped in the middle (`a/./b/c.md`) but refused at the start. The row with a
  // NUL passes its length, 7, because a string built from the bare literal would end after `top`.
  const Case cases[] = {
      {"", real.string()},
      {"top.md", (real / "top.md").string()},
      {"a/b/c.md", (real / "a" / "b" / "c.md").string()},
      {"a/./b/c.md", (real / "a" / "b" / "c.md").string()},
      {"a//b/c.md", (real / "a" / "b" / "c.md").string()},
      {"a/b/c.md/", (real / "a" / "b" / "c.md").string()},
      {"a/new/deeper/n.md", (real / "a" / "new" / "deeper" / "n.md").string()},
      {"back\\slash.md", (real / "back\\slash.md").string()},
      {".hidden/n.md", (real / ".hidden" / "n.md").string()},
      {"in.md", (real / "top.md").string()},
      {"in-dir/b/c.md", (real / "a" / "b" / "c.md").string()},
      {"a/b/c.md/below", (real / "a" / "b" / "c.md" / "below").string()},
      {"/top.md", "error: note path must be relative"},
      {"/", "error: note path must be relative"},
      {"./top.md", std::string("error: ") + invalid},
      {".", std::string("error: ") + invalid},
      {"..", std::string("error: ") + invalid},
      {"a/../top.md", std::string("error: ") + invalid},
      {"a/b/..", std::string("error: ") + invalid},
      {"../vault-sibling/x.md", std::string("error: ") + invalid},
      {"out.md", std::string("error: ") + escapes},
      {"out-dir/x.md", std::string("error: ") + escapes},
      {"out-dir/missing.md", std::string("error: ") + escapes},
      {"relative-out/x.md", std::string("error: ") + escapes},
      {std::string("top\0.md", 7), "error: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_outcome(notes::safe_vault_abs(vault, c.path)), c.expected) << c.path;
  // The root has to exist even for a harmless path: the system's own error comes back.
  auto gone = notes::safe_vault_abs(tmp / "no-such-vault", "top.md");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
}

TEST_F(VaultPaths, WritesRefuseEveryLinkOnTheWayEvenOneThatStaysInside) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"top.md", (real / "top.md").string()},
      {"a/b/new.md", (real / "a" / "b" / "new.md").string()},
      {"fresh/folder/n.md", (real / "fresh" / "folder" / "n.md").string()},
      {"in.md", std::string("error: ") + through_link},
      {"in-dir/b/c.md", std::string("error: ") + through_link},
      {"in-dir/new.md", std::string("error: ") + through_link},
      {"out.md", std::string("error: ") + through_link},
      {"./n.md", std::string("error: ") + invalid},
      {"/n.md", "error: note path must be relative"},
  };
  // The vault itself is reached through a link: that link is the root, not a component.
  for (const auto& c : cases) {
    // With Missing::Create the folders `fresh/folder` are made here, so refuse_unwritable below
    // sees them already in place.
    EXPECT_EQ(path_outcome(notes::writable_entry(vault, c.path, notes::Missing::Create)), c.expected) << c.path;
    auto checked = notes::refuse_unwritable(vault, c.path);
    // A passed check carries no path, so each row that expects one is compared as plain `ok`.
    EXPECT_EQ(checked ? "ok" : "error: " + checked.error(), c.expected.starts_with("error: ") ? c.expected : "ok")
        << c.path;
  }
}

TEST_F(VaultPaths, RenameTargetsKeepTheirLeafUnresolved) {
  struct Case {
    std::string path;
    std::string expected;
  };
  // `out.md` is accepted although it leads outside, since a rename acts on the link itself;
  // `out-dir/moved.md` is refused because there the folder leads outside.
  const Case cases[] = {
      {"new.md", (real / "new.md").string()},
      {"out.md", (real / "out.md").string()},
      {"a/b/renamed.md", (real / "a" / "b" / "renamed.md").string()},
      {"in-dir/moved.md", (real / "a" / "moved.md").string()},
      {"out-dir/moved.md", std::string("error: ") + escapes},
      {"", "error: note path must include a leaf name"},
      {"a/../b.md", std::string("error: ") + invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_outcome(notes::locate_entry(vault, c.path)), c.expected) << c.path;
  }
  // A vanished vault still names a single-segment target below the root as given.
  EXPECT_EQ(path_outcome(notes::locate_entry(tmp / "gone", "n.md")), (tmp / "gone" / "n.md").string());
}

TEST(NotePathText, DescendantsAndParents) {
  // Matching goes by whole segments, so `ab` is not below `a`; a path counts as its own
  // descendant, and an empty parent has none.
  EXPECT_TRUE(notes::is_descendant_path("a/b", "a"));
  EXPECT_TRUE(notes::is_descendant_path("a", "a"));
  EXPECT_FALSE(notes::is_descendant_path("ab", "a"));
  EXPECT_FALSE(notes::is_descendant_path("a", ""));
  EXPECT_FALSE(notes::is_descendant_path("A/b", "a"));
  EXPECT_EQ(notes::parent_folder_path("a/b/c.md"), "a/b");
  EXPECT_EQ(notes::parent_folder_path("c.md"), "");
  EXPECT_EQ(notes::parent_folder_path("/c.md"), "");
}
