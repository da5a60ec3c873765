// The latest session of a vault: its file byte for byte, the refusals, an unusable file set
// aside once while saving goes on, and the unsaved tabs of the vault's other windows beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "base/storage/store_file.hpp"
#include "features/vault_session/service.hpp"
#include "features/vault_session/window_tabs.hpp"
#include "features/workspace/roots.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "support/test_vault.hpp"

namespace base = fennowick_lib::base;
namespace session = fennowick_lib::features::vault_session::service;
namespace json = fennowick_lib::base::json;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::TestVault;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

constexpr const char* kVaultSessionTarget = "fennowick_lib::features::vault_session::service";

// For texts that are meant to be valid: a parse failure here is a mistake in the test, not a
// result to check.
Json session_json(std::string_view text) { return json::parse(text).value(); }

// The commands, waited for.
fennowick_lib::base::Result<std::nullptr_t> save_session(fennowick_lib::platform::AppHandle& app, const std::string& id,
                                                         Json session) {
  // Waiting makes the pooled command synchronous, so a test can look at the file on the next line.
  return session::save_latest_vault_session(app, id, std::move(session)).wait();
}
fennowick_lib::base::Result<Json> load_session(fennowick_lib::platform::AppHandle& app, const std::string& id) {
  return session::load_latest_vault_session(app, id).wait();
}

// Gives each test its own registered vault and the paths of its session files. The sessions folder
// is not made here, because some tests check when the service makes it.
class VaultSession : public testing::Test {
 protected:
  fs::path sessions() const { return vault.root / ".fennowick" / "sessions"; }
  fs::path file() const { return sessions() / "latest.json"; }
  // Returns whatever lies in the sessions folder besides the session itself. That covers files
  // moved aside, and also leftovers such as temporary files, which would upset the counts below.
  std::vector<std::string> set_aside() const {
    std::vector<std::string> names;
    for (const auto& name : TempFolder::names_in(sessions())) {
      if (name != "latest.json") names.push_back(name);
    }
    return names;
  }

  TestVault vault;
};

}  // namespace

TEST_F(VaultSession, IsWrittenWithSortedKeysAndNumbersKeptAndReadBack) {
  // Keys in byte order at every depth (upper case before lower case), also inside arrays;
  // integers stay integers, big ones exact, fractions as sent.
  auto sent = session_json(R"({"tabs":[{"path":"a.md","scroll_top":12.5,"Z":1,"cursor":null}],"active_tab_path":null,
    "b":{"z":18446744073709551615,"a":-9007199254740993,"m":0.1,"e":1e300,"w":1.0},"a":[]})");
  // The numbers are chosen to show loss: 18446744073709551615 is the largest unsigned 64-bit
  // integer, and -9007199254740993 is one past what a double holds exactly. The value 1.0 must not
  // turn into 1.
  ASSERT_TRUE(save_session(vault.app, vault.id, sent).ok());
  // The comparison is exact: two spaces per level and no newline after the last brace.
  EXPECT_EQ(read_text(file()),
            "{\n"
            "  \"a\": [],\n"
            "  \"active_tab_path\": null,\n"
            "  \"b\": {\n"
            "    \"a\": -9007199254740993,\n"
            "    \"e\": 1e+300,\n"
            "    \"m\": 0.1,\n"
            "    \"w\": 1.0,\n"
            "    \"z\": 18446744073709551615\n"
            "  },\n"
            "  \"tabs\": [\n"
            "    {\n"
            "      \"Z\": 1,\n"
            "      \"cursor\": null,\n"
            "      \"path\": \"a.md\",\n"
            "      \"scroll_top\": 12.5\n"
            "    }\n"
            "  ]\n"
            "}");
  auto loaded = load_session(vault.app, vault.id);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->dump(), session::parse_vault_session(read_text(file()))->dump());
  EXPECT_EQ((*loaded)["b"]["z"].get<std::uint64_t>(), 18446744073709551615u);

  // A draft with any text survives the round trip byte for byte.
  std::string draft = "# Caf\u00e9\r\n\ttab \"quoted\" \\ \u2028 end\n";
  // The nested braces build an object whose tabs field is an array holding one object with the
  // draft.
  ASSERT_TRUE(save_session(vault.app, vault.id, Json{{"tabs", {{{"draft", draft}}}}}).ok());
  EXPECT_EQ(load_session(vault.app, vault.id)->at("tabs")[0]["draft"], draft);
}

TEST_F(VaultSession, LoadingANeverSavedVaultMakesTheFolderAndGivesNull) {
  auto loaded = load_session(vault.app, vault.id);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // Null tells the caller that nothing was saved yet, which is a success and differs from both an
  // error and an empty object.
  EXPECT_TRUE(loaded->is_null());
  EXPECT_TRUE(fs::is_directory(sessions()));
  EXPECT_THAT(TempFolder::names_in(sessions()), IsEmpty());
}

TEST_F(VaultSession, RefusalsChangeNothing) {
  // These are valid JSON values, so the refusal comes from the check of the root and not from the
  // parser.
  for (const char* value : {"[]", "null", "\"s\"", "3", "true"}) {
    auto saved = save_session(vault.app, vault.id, session_json(value));
    ASSERT_FALSE(saved.ok()) << value;
    EXPECT_EQ(saved.error(), "Vault session root must be a JSON object") << value;
  }
  EXPECT_FALSE(fs::exists(vault.root / ".fennowick")) << "no folder before the checks pass";

  // Has the length of a real id but no registration, so the lookup fails before any folder is
  // made.
  std::string unknown(64, 'f');
  EXPECT_EQ(save_session(vault.app, unknown, Json::object()).error(), "vault not found");
  EXPECT_EQ(load_session(vault.app, unknown).error(), "vault not found");
  EXPECT_FALSE(fs::exists(vault.root / ".fennowick"));

  // Above the store's limit the writer refuses, and the stored session stays.
  ASSERT_TRUE(save_session(vault.app, vault.id, Json{{"tabs", Json::array()}}).ok());
  std::string before = read_text(file());
  // The draft alone is as long as the limit, so the key, quotes and braces around it push the text
  // over.
  auto huge = Json{{"draft", std::string(base::storage::kSessionStoreSizeLimit, 'x')}};
  auto refused = save_session(vault.app, vault.id, huge);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), StartsWith("Vault session is too large to save ("));
  EXPECT_EQ(read_text(file()), before);
  // Finding the session file alone shows that the refused write left nothing half done beside it.
  EXPECT_THAT(TempFolder::names_in(sessions()), ElementsAre("latest.json")) << "no temporary file left";
}

TEST_F(VaultSession, AnUnusableFileIsSetAsideOnceReportedAndSavingGoesOn) {
  struct Case {
    const char* name;
    std::string content;
    std::string reason;
  };
  // The first two are valid JSON with the wrong root, the last two do not parse. The truncated
  // text is 10 characters long, and the error names column 10, where the input ends.
  const std::vector<Case> cases = {
      {"an array", "[1, 2]", "Vault session root must be a JSON object"},
      {"null", "null", "Vault session root must be a JSON object"},
      {"a truncated object", "{\"tabs\": [", "EOF while parsing a list at line 1 column 10"},
      {"not JSON", "xyz", "expected value at line 1 column 1"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Starts each case from an empty folder. Otherwise files set aside by earlier cases would add
    // to the count of one.
    fs::remove_all(vault.root / ".fennowick");
    fs::create_directories(sessions());
    write_text(file(), test.content);
    // Created inside the loop, so it holds the lines of this case only.
    LogCapture logs;
    auto loaded = load_session(vault.app, vault.id);
    ASSERT_FALSE(loaded.ok());
    // The suffix of the new name is not known in advance. The fixed start is checked first, and
    // the full message once the folder has been listed.
    EXPECT_THAT(loaded.error(), StartsWith("vault_session_moved:" + file().string() + ".invalid-"));
    auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(loaded.error(), "vault_session_moved:" + (sessions() / aside[0]).string());
    EXPECT_EQ(read_text(sessions() / aside[0]), test.content) << "kept as it was";
    auto lines = logs.lines_of(kVaultSessionTarget);
    EXPECT_THAT(lines, testing::Contains("WARN Ignoring malformed vault session at " + file().string() + ": " +
                                         test.reason + "; moved it to " + (sessions() / aside[0]).string()));

    // Once: the next load finds no file, and saving writes a fresh one.
    EXPECT_TRUE(load_session(vault.app, vault.id)->is_null());
    ASSERT_TRUE(save_session(vault.app, vault.id, Json{{"tabs", Json::array()}}).ok());
    EXPECT_EQ(load_session(vault.app, vault.id)->dump(), R"({"tabs":[]})");
    // Neither the save nor the later loads moved anything more.
    EXPECT_EQ(set_aside().size(), 1u);
  }
}

TEST_F(VaultSession, AFileThatCannotBeReadIsReportedAndLeftInPlace) {
  // A directory under the file's name makes the read itself fail. That says nothing about the
  // content, so unlike malformed text it must not be moved aside.
  fs::create_directories(file());
  auto loaded = load_session(vault.app, vault.id);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_THAT(set_aside(), IsEmpty());
}

TEST_F(VaultSession, KeepsTheOtherWindowsTabsBesideTheHoldersAndHandsOverOnlyThoseOfGoneWindows) {
  namespace roots = fennowick_lib::features::workspace::roots;
  // Kept as a reference, because the test later releases a window in the same registry that the
  // service consults.
  auto& windows = vault.app.manage_new<roots::WindowRoots>();
  vault.app.manage_new<fennowick_lib::features::vault_session::window_tabs::WindowTabWriters>();
  roots::OpenRoot root{vault.id, vault.root.string(), roots::RootKind::Vault};
  // Only one window can hold a root. The refused claim of w1 still records that it shows the
  // vault, which decides below whether its list is handed over.
  ASSERT_TRUE(windows.claim(root, "main"));
  ASSERT_FALSE(windows.claim(root, "w1"));
  // The label names the calling window and the key names its list in the file. The two are
  // separate, so a list can outlive its window.
  auto save_tabs = [&](const char* label, const char* key, std::string_view tabs) {
    return session::save_window_vault_tabs(vault.app, {label}, vault.id, key, session_json(tabs)).wait();
  };
  // Reads the file afresh on each call and gives the text null when it has no lists.
  auto lists = [&]() { return session_json(read_text(file())).value("window_tabs", Json()).dump(); };
  // What an earlier run of the program left.
  fs::create_directories(sessions());
  write_text(file(), R"({"tabs":[],"window_tabs":{"old":[{"note_path":"x"}]}})");

  // Adds k1 beside the list already there. A window that does not hold the vault changes only its
  // own list.
  ASSERT_TRUE(save_tabs("w1", "k1", R"([{"note_path":"d"}])").ok());
  // The holder sends a session without any lists. Writing it as sent would wipe out the unsaved
  // tabs of the other windows, so the lists on disk are carried over.
  ASSERT_TRUE(save_session(vault.app, vault.id, session_json(R"({"tabs":[{"note_path":"a.md"}]})")).ok());
  EXPECT_EQ(session_json(read_text(file()))["tabs"].dump(), R"([{"note_path":"a.md"}])");
  EXPECT_EQ(lists(), R"({"k1":[{"note_path":"d"}],"old":[{"note_path":"x"}]})") << "the holder keeps both lists";
  EXPECT_EQ(load_session(vault.app, vault.id)->at("window_tabs").dump(), R"({"old":[{"note_path":"x"}]})")
      << "w1 still shows the vault: its list is not handed over";

  // Lists inside the sent session are ignored, so "forged" never reaches the file. The last
  // argument names the lists the holder has taken in, and "old" is dropped in the same write that
  // stores the session.
  auto took = session::save_latest_vault_session(vault.app, vault.id,
                                                 session_json(R"({"tabs":[],"window_tabs":{"forged":[]}})"),
                                                 std::vector<std::string>{"old"})
                  .wait();
  ASSERT_TRUE(took.ok());
  EXPECT_EQ(lists(), R"({"k1":[{"note_path":"d"}]})") << "a list taken in goes in the same write";

  // With w1 gone no window owns k1 any more, so the next load hands it over.
  windows.release_window("w1");
  EXPECT_EQ(load_session(vault.app, vault.id)->at("window_tabs").dump(), R"({"k1":[{"note_path":"d"}]})");
  // An empty array removes the list. As it was the last one, the field around it goes too.
  ASSERT_TRUE(save_tabs("w1", "k1", "[]").ok());
  EXPECT_FALSE(session_json(read_text(file())).contains("window_tabs")) << read_text(file());

  write_text(file(), "not json");
  // Lists can only be merged into a session that parses. Writing anyway would replace the broken
  // content before a load could move it aside.
  EXPECT_FALSE(save_tabs("w1", "k2", R"([{"note_path":"d"}])").ok());
  EXPECT_EQ(read_text(file()), "not json") << "an unreadable file is left for the load to set aside";
}
