/*
 * Covers how a file path becomes a root plus a note path relative to it, and how a root id is
 * turned back into a folder. open_file resolves and checks the path, then a root is chosen from
 * the vaults in vaults.json, the open roots in WindowRoots and, failing both, the parent folder.
 * The chosen root is recorded in RootRegistry, where vault_path looks before it turns to the file.
 * Each test has its own data folder and decides, through register_vaults or a raw write, what that
 * file holds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "features/workspace/roots.hpp"
#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace workspace = fennowick_lib::features::workspace::service;
namespace roots = fennowick_lib::features::workspace::roots;
namespace storage = fennowick_lib::shared::storage;
namespace fs = std::filesystem;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

// The id is derived from the same path string that is stored, so ids computed in the tests match
// the entry.
storage::VaultEntry entry_for(const fs::path& folder) {
  std::string path = folder.string();
  return storage::VaultEntry{storage::Vault{storage::vault_id_for_path(path), path, folder.filename().string(), 1}, 1};
}

class Roots : public testing::Test {
 protected:
  void SetUp() override {
    app.set_app_data_dir(tmp / "data");
    registry = &app.manage_new<workspace::RootRegistry>();
    window_roots = &app.manage_new<roots::WindowRoots>();
    fs::create_directories(tmp / "data" / "fennowick");
  }

  // Writes the whole store anew instead of adding to it. A test that does not call this starts
  // without a vaults.json.
  void register_vaults(const std::vector<fs::path>& folders) {
    storage::VaultStore store;
    for (const auto& folder : folders) store.vaults.push_back(entry_for(folder));
    ASSERT_TRUE(storage::save_store_at(tmp / "data" / "fennowick" / "vaults.json", store).ok());
  }

  TempFolder tmp;
  FakeApp app;
  workspace::RootRegistry* registry = nullptr;
  roots::WindowRoots* window_roots = nullptr;
};

// Flattens success and failure into one string, such as "vault /v | sub/n.md" or "error: " and the
// message, so that a table row can expect either.
std::string opened_outcome(const fennowick_lib::base::Result<roots::OpenedFile>& file) {
  if (!file) return "error: " + file.error();
  return std::string(roots::root_kind_name(file->root_kind)) + " " + file->root_path + " | " + file->note_path;
}

}  // namespace

TEST(MarkdownFiles, AreKnownByExtensionWithoutRegardToCase) {
  struct Case {
    const char* path;
    bool markdown;
  };
  // The last extension decides, which rules out "a.md.bak", and a name that is nothing but ".md"
  // has none. A trailing slash does not matter, and a byte that is not valid UTF-8 gives false.
  // The paths need not exist.
  const Case cases[] = {
      {"Notes.MD", true},  {"a.Markdown", true},
      {"b.TXT", true},     {"c.mdx", true},
      {"d.mkd", true},     {"e.mdown", true},
      {"/x/y/f.md", true}, {".md", false},
      {"README", false},   {"a.md.bak", false},
      {"a.mdwn", false},   {"a.\xFF", false},
      {"dir.md/", true},   {"notes.markdown.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(workspace::is_markdown(c.path), c.markdown) << c.path;
}

TEST_F(Roots, TheResolverPrefersTheRegistryAndRecordsWhatTheFileTellsIt) {
  fs::create_directories(tmp / "v");
  register_vaults({tmp / "v"});
  std::string id = storage::vault_id_for_path((tmp / "v").string());

  // The registry takes ids as they come: this one is not derived from a path.
  workspace::register_root(app, "folder-root-id", tmp / "loose");
  EXPECT_EQ(workspace::vault_path(app, "folder-root-id").value(), tmp / "loose");
  // The id is in the file but not yet recorded; the vault_path call on the next line is what
  // records it.
  EXPECT_FALSE(workspace::resolve_registered_root(app, id).has_value());
  EXPECT_EQ(workspace::vault_path(app, id).value(), tmp / "v");
  EXPECT_EQ(workspace::resolve_registered_root(app, id), tmp / "v") << "found in the file, then recorded";

  std::string upper = id;
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(workspace::vault_path(app, upper).error(), "vault not found");

  // Removed from the file and the file corrupted: ids met before still resolve.
  write_text(tmp / "data" / "fennowick" / "vaults.json", "{");
  EXPECT_EQ(workspace::vault_path(app, id).value(), tmp / "v");
  // An id that is not recorded has to be looked up in the file, so the parse error surfaces here
  // but not for the id above.
  EXPECT_EQ(workspace::vault_path(app, "never-seen").error(), "EOF while parsing an object at line 1 column 1");

  // Registering an id again replaces its folder.
  workspace::register_root(app, "folder-root-id", tmp / "moved");
  EXPECT_EQ(workspace::vault_path(app, "folder-root-id").value(), tmp / "moved");

  // Without a managed RootRegistry, registering leaves no trace and the lookup finds nothing.
  FakeApp bare;
  workspace::register_root(bare, "x", "/x");
  EXPECT_FALSE(workspace::resolve_registered_root(bare, "x").has_value());
}

TEST(RootChoice, VaultsFirstThenOpenRootsThenTheParentFolder) {
  using roots::RootKind;
  // Shows kind and path of the choice; ids are checked separately at the end.
  auto choose = [](const std::string& path, std::vector<std::string> vaults, std::vector<roots::OpenRoot> open) {
    auto chosen = roots::choose_root(path, vaults, open);
    if (!chosen) return "error: " + chosen.error();
    return std::string(roots::root_kind_name(chosen->kind)) + " " + chosen->root_path;
  };
  const roots::OpenRoot deep_folder{"deep-id", "/a/b/c", RootKind::Folder};
  EXPECT_EQ(choose("/a/b/c/n.md", {"/a"}, {deep_folder}), "vault /a") << "a vault beats a deeper open root";
  // The deepest vault wins, whatever the order of the list.
  EXPECT_EQ(choose("/a/b/c/n.md", {"/a", "/a/b"}, {}), "vault /a/b");
  EXPECT_EQ(choose("/a/b/c/n.md", {"/a/b", "/a"}, {}), "vault /a/b");
  // Whole path components are compared, so "/a" does not contain "/ab/n.md".
  EXPECT_EQ(choose("/ab/n.md", {"/a", "/ab"}, {}), "vault /ab");
  EXPECT_EQ(choose("/ab/n.md", {"/a"}, {}), "folder /ab");
  EXPECT_EQ(choose("/A/n.md", {"/a"}, {}), "folder /A") << "paths compare with their case";
  EXPECT_EQ(choose("/x/sub/n.md", {}, {{"x-id", "/x", RootKind::Folder}}), "folder /x");
  // Among open roots the deepest wins as well, here a folder over a vault.
  EXPECT_EQ(choose("/x/sub/n.md", {}, {{"x-id", "/x", RootKind::Vault}, {"s-id", "/x/sub", RootKind::Folder}}),
            "folder /x/sub");
  // "/x" and "/x/" count as equally deep, and the winner's path is returned as it was written.
  EXPECT_EQ(choose("/x/n.md", {}, {{"one", "/x", RootKind::Folder}, {"two", "/x/", RootKind::Vault}}), "vault /x/")
      << "of equal depths the later wins";
  EXPECT_EQ(choose("/n.md", {}, {}), "folder /");
  EXPECT_EQ(choose("/", {}, {}), "error: / has no containing folder");

  auto chosen = roots::choose_root("/x/n.md", {}, {{"kept-id", "/x", RootKind::Folder}});
  EXPECT_EQ(chosen->root_id, "kept-id") << "an open root keeps its own id";
  // A root taken from the vault list gets an id derived from its path.
  EXPECT_EQ(roots::choose_root("/v/n.md", {"/v"}, {})->root_id, storage::vault_id_for_path("/v"));
}

TEST_F(Roots, OpeningFilesByPathResolvesTheirRoots) {
  fs::create_directories(tmp / "vault" / "deep" / "folder");
  fs::create_directories(tmp / "loose" / "sub");
  fs::create_directories(tmp / "links");
  fs::create_directories(tmp / "open-root" / "sub");
  for (const auto& file :
       {tmp / "vault" / "top.md", tmp / "vault" / "deep" / "folder" / "n.md", tmp / "loose" / "a.md",
        tmp / "loose" / "notes.MD", tmp / "loose" / "notes.markdown.bak", tmp / "open-root" / "sub" / "n.md"}) {
    write_text(file, "x");
  }
  fs::create_symlink(tmp / "vault" / "top.md", tmp / "links" / "n.md");
  ::mkfifo((tmp / "loose" / "pipe.md").c_str(), 0600);
  // The byte E9 on its own is not valid UTF-8, though Linux accepts it in a file name.
  fs::create_directory(tmp / "caf\xE9");
  write_text(tmp / "caf\xE9" / "n.md", "x");
  register_vaults({tmp / "vault"});
  // This open root lies inside the vault and must lose to it. The next one lies outside and must
  // win over the parent folder "sub".
  window_roots->claim({"deep-id", (tmp / "vault" / "deep").string(), roots::RootKind::Folder}, "w1");
  window_roots->claim({"open-id", (tmp / "open-root").string(), roots::RootKind::Folder}, "w2");

  std::string t = tmp.path().string();
  struct Case {
    std::string path;
    std::optional<std::string> cwd;
    std::string expected;
  };
  // Links and ".." are resolved before the root is chosen, so links/n.md ends as top.md of the
  // vault. pipe.md has a Markdown name and is refused for not being a regular file, while
  // notes.markdown.bak is a regular file with the wrong extension. The length 12 counts the NUL: 8
  // characters of "/loose/a", the NUL and 3 of ".md". In the last row the message quotes the path
  // as text, with the replacement character in place of the invalid byte.
  const Case cases[] = {
      {t + "/vault/deep/folder/n.md", std::nullopt, "vault " + t + "/vault | deep/folder/n.md"},
      {"folder/n.md", t + "/vault/deep", "vault " + t + "/vault | deep/folder/n.md"},
      {t + "/vault/top.md", "/ignored", "vault " + t + "/vault | top.md"},
      {t + "/loose/a.md", std::nullopt, "folder " + t + "/loose | a.md"},
      {t + "/loose/sub/../notes.MD", std::nullopt, "folder " + t + "/loose | notes.MD"},
      {t + "/links/n.md", std::nullopt, "vault " + t + "/vault | top.md"},
      {t + "/open-root/sub/n.md", std::nullopt, "folder " + t + "/open-root | sub/n.md"},
      {t + "/gone.md", std::nullopt, "error: not_found:" + t + "/gone.md"},
      {"gone.md", t, "error: not_found:" + t + "/gone.md"},
      {"", std::nullopt, "error: not_found:"},
      {t + "/loose", std::nullopt, "error: " + t + "/loose is not a file"},
      {t + "/loose/pipe.md", std::nullopt, "error: " + t + "/loose/pipe.md is not a file"},
      {t + "/loose/notes.markdown.bak", std::nullopt,
       "error: " + t + "/loose/notes.markdown.bak is not a Markdown file"},
      {t + "/loose/a.md/x.md", std::nullopt,
       "error: cannot read " + t + "/loose/a.md/x.md: Not a directory (os error 20)"},
      {t + std::string("/loose/a\0.md", 12), std::nullopt,
       "error: cannot read " + t + std::string("/loose/a\0.md", 12) + ": file name contained an unexpected NUL byte"},
      {t + "/caf\xE9/n.md", std::nullopt,
       "error: cannot read " + t + "/caf\xE9/n.md: path is not valid UTF-8: " + t + "/caf\xEF\xBF\xBD/n.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(opened_outcome(workspace::open_file(app, c.path, c.cwd)), c.expected) << c.path;

  // Every root handed out is accepted where a vault id is, a folder root's too.
  auto loose = workspace::open_file(app, t + "/loose/a.md", std::nullopt);
  ASSERT_TRUE(loose.ok());
  EXPECT_EQ(loose->root_id, storage::vault_id_for_path(t + "/loose"));
  // The folder is not in vaults.json, so its id resolves because open_file recorded the root.
  EXPECT_EQ(workspace::vault_path(app, loose->root_id).value(), tmp / "loose");
}

TEST_F(Roots, AnUnreadableRegistryLeavesTheOpenRootsToChooseFrom) {
  fs::create_directories(tmp / "vault");
  write_text(tmp / "vault" / "n.md", "x");
  // open_file carries on without the vault list when it cannot be parsed, unlike vault_path with
  // an id it has not met.
  write_text(tmp / "data" / "fennowick" / "vaults.json", "not json");
  std::string vault = (tmp / "vault").string();
  // This claim is what makes the answer a vault: with no open root to match, the parent folder
  // would be chosen with kind folder.
  window_roots->claim({storage::vault_id_for_path(vault), vault, roots::RootKind::Vault}, "main");
  EXPECT_EQ(opened_outcome(workspace::open_file(app, vault + "/n.md", std::nullopt)), "vault " + vault + " | n.md");
}

TEST_F(Roots, TheCommandLogsItsPathAndWorksOnThePool) {
  LogCapture log;
  write_text(tmp / "a.md", "x");
  // wait blocks until the pooled work has produced its result.
  auto opened = workspace::open_file_path(app, "a.md", tmp.path().string()).wait();
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->note_path, "a.md");
  // The path is logged as it was passed in, not joined with the folder.
  EXPECT_THAT(log.lines_of("fennowick_lib::features::workspace::service"), ElementsAre("INFO Opening file path=a.md"));
}
