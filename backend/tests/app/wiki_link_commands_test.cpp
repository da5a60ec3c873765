// The wiki-link command through the program's command table, on a vault folder it resolves by id.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting_responder.hpp"

namespace workspace = fennowick_lib::features::workspace;
namespace fs = std::filesystem;
using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

// The JSON arguments are pasted together without escaping, so the three strings passed to
// `resolve` must hold no quotes or backslashes. The id "v1" has to be registered with its folder
// before the first call that relies on the vault's files.
TEST(WikiLinkCommand, ResolvesAgainstTheVaultsFilesAndRefusesBadArguments) {
  TempFolder tmp;
  FakeApp& handle = FakeApp::leaked();
  handle.set_app_data_dir(tmp / "data");
  handle.manage_new<workspace::service::RootRegistry>();
  fs::create_directories(tmp / "Vault" / "notes");
  write_text(tmp / "Vault" / "Idea.md", "# Idea");
  workspace::service::register_root(handle, "v1", tmp / "Vault");

  auto resolve = [&](const std::string& vault, const std::string& source, const std::string& target) {
    return call_command(
        handle, "resolve_note_link",
        R"({"vaultId": ")" + vault + R"(", "sourcePath": ")" + source + R"(", "rawTarget": ")" + target + R"("})");
  };
  // The source lies in notes/, where no Idea.md exists, so the match is the file at the vault
  // root.
  EXPECT_EQ(resolve("v1", "notes/today.md", "Idea"), R"(ok "Idea.md")");
  // No Fresh.md exists anywhere, yet the answer is a path at the root, not null and not
  // notes/Fresh.md.
  EXPECT_EQ(resolve("v1", "notes/today.md", "Fresh"), R"(ok "Fresh.md")");
  // From folder a, the first ".." reaches the vault root and the second would leave it, which
  // gives null, not an error.
  EXPECT_EQ(resolve("v1", "a/b.md", "../../x"), "ok null");
  // An unknown vault gives the last candidate, unchecked.
  EXPECT_EQ(resolve("nope", "notes/today.md", "Idea"), R"(ok "Idea.md")");
  EXPECT_EQ(
      call_command(handle, "resolve_note_link", R"({"vaultId": "v1", "sourcePath": "a.md"})"),
      "error invalid args `rawTarget` for command `resolve_note_link`: command resolve_note_link missing required "
      "key rawTarget");
  // A wrong type is reported under its own key, with the offending value in the text.
  EXPECT_EQ(call_command(handle, "resolve_note_link", R"({"vaultId": "v1", "sourcePath": 1, "rawTarget": "x"})"),
            "error invalid args `sourcePath` for command `resolve_note_link`: invalid type: integer `1`, expected a "
            "string");
}
