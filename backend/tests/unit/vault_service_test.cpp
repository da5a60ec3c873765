/*
 * Exercises the vault service against a real registry file in a temporary folder, with a fake app
 * supplying the data directory. Opening a folder canonicalizes its path, derives the id from the
 * result and adds or updates one registry entry. The other commands find, list, remember or remove
 * entries by id. Most tests call the synchronous workers and then read the file back through the
 * storage layer, so they check what was stored as well as what was returned. The last two cover
 * the pooled command wrappers and the parsing of command arguments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json/parse.hpp"
#include "features/vault/service.hpp"
#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace vault = fennowick_lib::features::vault::service;
namespace workspace = fennowick_lib::features::workspace::service;
namespace storage = fennowick_lib::shared::storage;
namespace json = fennowick_lib::base::json;
namespace fs = std::filesystem;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

constexpr const char* vault_target = "fennowick_lib::features::vault::service";

class VaultRegistry : public testing::Test {
 protected:
  // Puts the data directory inside the temporary folder, so the registry lands there too. The
  // registry itself is not created here, and several tests rely on its absence. Notes starts with
  // two notes, one of them in a subfolder, and Other with none.
  void SetUp() override {
    app.set_app_data_dir(tmp / "data");
    app.manage_new<workspace::RootRegistry>();
    fs::create_directories(tmp / "Notes" / "sub");
    write_text(tmp / "Notes" / "a.md", "# A");
    write_text(tmp / "Notes" / "sub" / "b.md", "b");
    fs::create_directories(tmp / "Other");
  }

  fs::path registry_file() const { return tmp / "data" / "fennowick" / "vaults.json"; }
  std::string registry_text() const { return read_text(registry_file()); }
  // Reads the file directly and not through the service, so a wrong write cannot be hidden by a
  // matching wrong read. The file must exist and parse before this is called.
  storage::VaultStore stored() const { return storage::load_store_at(registry_file()).value(); }

  // Declared before the app, so it is destroyed after it and the folder outlives the app that uses
  // it.
  TempFolder tmp;
  FakeApp app;
};

}  // namespace

TEST_F(VaultRegistry, OpeningAFolderTwiceKeepsOneEntryItsPlaceAndItsCreationTime) {
  auto first = vault::open_vault_sync(app, (tmp / "Notes").string());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->id, storage::vault_id_for_path((tmp / "Notes").string()));
  EXPECT_EQ(first->path, (tmp / "Notes").string());
  EXPECT_EQ(first->name, "Notes");
  // The count descends into subfolders: a.md and sub/b.md make 2.
  EXPECT_EQ(first->note_count, 2u);
  EXPECT_TRUE(first->is_available);
  EXPECT_FALSE(first->is_scratch);
  EXPECT_EQ(first->last_opened_at, first->created_at);
  ASSERT_TRUE(vault::open_vault_sync(app, (tmp / "Other").string()).ok());

  write_text(tmp / "Notes" / "c.md", "");
  // Without the pause both opens could get the same stamp, and the strict comparison below would
  // fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  // This spelling passes through sub and back, yet resolves to Notes. If the id came from the text
  // as given, a second entry would appear.
  auto again = vault::open_vault_sync(app, (tmp / "Notes" / "sub" / "..").string());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->created_at, first->created_at);
  EXPECT_GT(*again->last_opened_at, *first->last_opened_at);
  EXPECT_EQ(again->note_count, 3u);

  auto store = stored();
  ASSERT_EQ(store.vaults.size(), 2u);
  EXPECT_EQ(store.vaults[0].vault, *again) << "the entry stays first";
  // The open time is held twice, in the vault and in the entry around it, and the two must agree
  // after an open.
  EXPECT_EQ(store.vaults[0].last_opened_at, *again->last_opened_at);
  EXPECT_EQ(store.last_vault_id, again->id);
}

TEST_F(VaultRegistry, RegistersTheCanonicalTargetOfALink) {
  // The link has its own name and path, so an id or path taken from it would differ from those of
  // Notes.
  fs::create_directory_symlink(tmp / "Notes", tmp / "shortcut");
  auto opened = vault::open_vault_sync(app, (tmp / "shortcut").string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->path, (tmp / "Notes").string());
  EXPECT_EQ(opened->id, storage::vault_id_for_path((tmp / "Notes").string()));
}

TEST_F(VaultRegistry, RefusesWhatIsNoFolderAndWritesNothing) {
  LogCapture log;
  write_text(tmp / "file.md", "");
  struct Case {
    std::string path;
    std::string error;
  };
  // One case for each way a path can fail. The NUL case passes its length of 7 (four bytes, the
  // NUL, two more), because a plain literal would end at the NUL. In the last case the lone byte
  // E9 is not valid UTF-8, and the message shows the replacement character, EF BF BD, in its
  // place.
  const Case cases[] = {
      {(tmp / "file.md").string(), "vault path is not a directory"},
      {(tmp / "missing").string(), "No such file or directory (os error 2)"},
      {std::string("/tmp\0/x", 7), "file name contained an unexpected NUL byte"},
      {(tmp / "caf\xE9").string(), "path is not valid UTF-8: " + (tmp / "caf\xEF\xBF\xBD").string()},
  };
  // The folder really exists, so this case can fail only over the encoding of its name and not
  // because nothing is there.
  fs::create_directory(tmp / "caf\xE9");
  for (const auto& c : cases) {
    auto opened = vault::open_vault_sync(app, c.path);
    ASSERT_FALSE(opened.ok()) << c.path;
    EXPECT_EQ(opened.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(registry_file()));
  EXPECT_THAT(log.lines_of(vault_target),
              testing::Contains("ERROR Failed to canonicalize vault path " + (tmp / "missing").string() +
                                ": No such file or directory (os error 2)"));
}

TEST_F(VaultRegistry, ReopeningByIdStampsAnAvailableVaultAndRefusesAMissingOne) {
  LogCapture log;
  auto notes = vault::open_vault_sync(app, (tmp / "Notes").string()).value();
  auto other = vault::open_vault_sync(app, (tmp / "Other").string()).value();
  // Raises the count from 2 to 3, which shows that reopening by id counts the notes again instead
  // of returning the stored number.
  write_text(tmp / "Notes" / "new.md", "");
  auto reopened = vault::open_vault_by_id_sync(app, notes.id);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(reopened->note_count, 3u);
  EXPECT_EQ(stored().last_vault_id, other.id) << "reopening by id leaves the last vault alone";

  fs::remove_all(tmp / "Other");
  // Taken after the folder is gone, so the later comparison proves that a refused reopen changes
  // no byte, neither a stamp nor a count.
  std::string before = registry_text();
  auto missing = vault::open_vault_by_id_sync(app, other.id);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "vault unavailable at path: " + (tmp / "Other").string());
  EXPECT_EQ(registry_text(), before);
  auto listed = vault::list_vaults_sync(app).value();
  ASSERT_EQ(listed.size(), 2u);
  // Notes comes first even if both stamps are equal, since ties keep file order and it was
  // registered first.
  EXPECT_EQ(listed[0].id, notes.id);
  EXPECT_FALSE(listed[1].is_available);

  // An id of full length that is not registered and, below, a shortened one with a foreign letter
  // give the same error.
  auto unknown = vault::open_vault_by_id_sync(app, std::string(64, 'f'));
  EXPECT_EQ(unknown.error(), "vault not found");
  EXPECT_EQ(vault::open_vault_by_id_sync(app, notes.id.substr(0, 10) + "X").error(), "vault not found");
  EXPECT_THAT(log.lines_of(vault_target),
              testing::IsSupersetOf(std::vector<std::string>{
                  "WARN Open vault by id skipped: vault unavailable at path: " + (tmp / "Other").string(),
                  "INFO Listing vaults", "INFO Opening vault by id vault_id=" + std::string(64, 'f'),
                  "ERROR Vault not found: " + std::string(64, 'f')}));
}

TEST_F(VaultRegistry, TheScratchVaultIsMadeOnDemandAndRebuiltWhenDeleted) {
  auto scratch = vault::open_scratch_vault_sync(app);
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  fs::path folder = tmp / "data" / "fennowick" / "scratch";
  EXPECT_EQ(scratch->path, folder.string());
  EXPECT_EQ(scratch->name, "Scratch");
  EXPECT_TRUE(scratch->is_scratch);
  EXPECT_EQ(scratch->note_count, 0u);
  EXPECT_TRUE(fs::is_directory(folder));
  // Takes the app data directory itself and adds both folder levels, giving the same path the
  // command used.
  EXPECT_EQ(vault::scratch_root(tmp / "data"), folder);

  // The folder reached another way is still the Scratch folder.
  fs::create_directory_symlink(folder, tmp / "scratch-link");
  EXPECT_TRUE(vault::is_scratch_vault_path(app, tmp / "scratch-link"));
  EXPECT_TRUE(vault::is_scratch_vault_path(app, tmp / "data" / "fennowick" / "." / "scratch"));
  EXPECT_FALSE(vault::is_scratch_vault_path(app, tmp / "Notes"));
  // The display name has a capital S but the folder does not, so a path spelled like the name must
  // not match.
  EXPECT_FALSE(vault::is_scratch_vault_path(app, tmp / "data" / "fennowick" / "Scratch"));

  // An ordinary vault with a missing folder is refused. The scratch vault is the exception:
  // opening it by id makes the folder again under the same id.
  fs::remove_all(folder);
  auto rebuilt = vault::open_vault_by_id_sync(app, scratch->id);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(rebuilt->is_scratch);
  EXPECT_TRUE(rebuilt->is_available);

  // This app was given no data directory, so there is no place to put the folder.
  FakeApp no_data;
  EXPECT_EQ(vault::open_scratch_vault_sync(no_data).error(), "unknown path");
}

TEST_F(VaultRegistry, ListsMostRecentFirstKeepingFileOrderForEqualTimes) {
  EXPECT_TRUE(vault::list_vaults_sync(app).value().empty());
  EXPECT_FALSE(fs::exists(registry_file()));
  fs::create_directories(registry_file().parent_path());
  // Entry times are 5, 7 and 5, so b comes first, and a and c tie and keep file order. Only c
  // carries a time of its own inside the vault object, 3, and the listing shows that one.
  write_text(registry_file(), R"({"vaults": [
    {"vault": {"id": "a", "path": "/nowhere/a", "name": "a", "created_at": 1}, "last_opened_at": 5},
    {"vault": {"id": "b", "path": ")" +
                                  (tmp / "Notes").string() +
                                  R"(", "name": "b", "created_at": 1, "note_count": 9}, "last_opened_at": 7},
    {"vault": {"id": "c", "path": "/nowhere/c", "name": "c", "created_at": 1, "last_opened_at": 3}, "last_opened_at": 5}
  ], "last_vault_id": "gone"})");
  auto listed = vault::list_vaults_sync(app);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].id, "b");
  EXPECT_TRUE((*listed)[0].is_available);
  EXPECT_EQ((*listed)[0].note_count, 9u) << "listing does not count";
  EXPECT_EQ((*listed)[1].id, "a");
  EXPECT_EQ((*listed)[1].last_opened_at, 5) << "the entry's time stands in for a missing one";
  EXPECT_FALSE((*listed)[1].is_available);
  EXPECT_EQ((*listed)[2].id, "c");
  EXPECT_EQ((*listed)[2].last_opened_at, 3);
  // No entry has this id. The stored value is returned as it is, without a lookup.
  EXPECT_EQ(vault::get_last_vault_id_sync(app).value(), "gone");
}

TEST_F(VaultRegistry, RememberingAndRemovingTouchOnlyTheirParts) {
  auto notes = vault::open_vault_sync(app, (tmp / "Notes").string()).value();
  ASSERT_TRUE(vault::remember_last_vault_sync(app, "not-registered").ok());
  EXPECT_EQ(vault::get_last_vault_id_sync(app).value(), "not-registered");
  // Points the last vault at the entry about to be removed, so that the removal has something to
  // clear.
  ASSERT_TRUE(vault::remember_last_vault_sync(app, notes.id).ok());

  std::string before = registry_text();
  ASSERT_TRUE(vault::remove_vault_from_registry_sync(app, "unknown").ok());
  EXPECT_EQ(registry_text(), before);
  ASSERT_TRUE(vault::remove_vault_from_registry_sync(app, notes.id).ok());
  EXPECT_TRUE(stored().vaults.empty());
  // The outer value is the success of the call, the inner optional the id. Removing the remembered
  // vault leaves the optional empty.
  EXPECT_FALSE(vault::get_last_vault_id_sync(app).value().has_value());
  EXPECT_TRUE(fs::exists(tmp / "Notes" / "a.md")) << "the folder is never touched";
}

TEST_F(VaultRegistry, ACorruptRegistryStopsEveryCommandAndIsNeverEmptied) {
  LogCapture log;
  fs::create_directories(registry_file().parent_path());
  // An empty file, a truncated one and one with a repeated field. The empty one matters because it
  // could be mistaken for a registry without vaults.
  for (const std::string text : {"", "{\"vaults\": [", "{\"vaults\": [], \"vaults\": []}"}) {
    write_text(registry_file(), text);
    // Takes the text from the loader itself, so the checks below show that each command passes it
    // on unchanged.
    auto expected = storage::load_store_at(registry_file()).error();
    EXPECT_EQ(vault::open_vault_sync(app, (tmp / "Notes").string()).error(), expected);
    EXPECT_EQ(vault::open_scratch_vault_sync(app).error(), expected);
    EXPECT_EQ(vault::open_vault_by_id_sync(app, "x").error(), expected);
    EXPECT_EQ(vault::list_vaults_sync(app).error(), expected);
    EXPECT_EQ(vault::get_last_vault_id_sync(app).error(), expected);
    EXPECT_EQ(vault::remember_last_vault_sync(app, "x").error(), expected);
    EXPECT_EQ(vault::remove_vault_from_registry_sync(app, "x").error(), expected);
    EXPECT_EQ(registry_text(), text);
  }
  // The file still holds the last text of the loop. Column 23 is the closing quote of the second
  // field name.
  EXPECT_EQ(vault::list_vaults_sync(app).error(), "duplicate field `vaults` at line 1 column 23");
}

TEST_F(VaultRegistry, ConcurrentRegistrationsAllLand) {
  // Each open reads the registry, adds an entry and writes it back. If two of these overlapped,
  // the later write would drop the other's entry and fewer than 16 would remain.
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    fs::create_directories(tmp / ("v" + std::to_string(i)));
    // The index is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back(
        [this, i] { EXPECT_TRUE(vault::open_vault_sync(app, (tmp / ("v" + std::to_string(i))).string()).ok()); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stored().vaults.size(), 16u);
}

TEST_F(VaultRegistry, CommandsRunTheirWorkersOnThePool) {
  auto opened = vault::open_vault(app, vault::OpenVaultArgs{(tmp / "Notes").string()}).wait();
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(vault::list_vaults(app).wait().value().size(), 1u);
  EXPECT_TRUE(vault::remember_last_vault(app, vault::RememberLastArgs{"x"}).wait().ok());
  EXPECT_EQ(vault::get_last_vault_id(app).wait().value(), "x");
  EXPECT_TRUE(vault::remove_vault_from_registry(app, vault::RemoveVaultArgs{opened->id}).wait().ok());
  // Depends on the removal just above: the id was valid until then.
  EXPECT_EQ(vault::open_vault_by_id(app, opened->id).wait().error(), "vault not found");
  EXPECT_TRUE(vault::open_scratch_vault(app).wait().ok());
}

TEST(VaultArgs, ReadAnObjectOrAOneStringArray) {
  using json::Json;
  // An unknown field is ignored in the object form. The array form must hold exactly one element.
  EXPECT_EQ(json::read<vault::OpenVaultArgs>(Json::parse(R"({"vault_path": "/v", "other": 1})"))->vault_path, "/v");
  EXPECT_EQ(json::read<vault::OpenVaultArgs>(Json::parse(R"(["/v"])"))->vault_path, "/v");
  EXPECT_EQ(json::read<vault::RemoveVaultArgs>(Json::parse(R"({"vault_id": "i"})"))->vault_id, "i");
  EXPECT_EQ(json::read<vault::RememberLastArgs>(Json::parse(R"(["i"])"))->vault_id, "i");
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "missing field `vault_path`"},
      {R"({"vault_path": 5})", "invalid type: integer `5`, expected a string"},
      {"[]", "invalid length 0, expected struct OpenVaultArgs with 1 element"},
      {R"(["/a", "/b"])", "invalid length 2, expected fewer elements in array"},
      {R"("/v")", "invalid type: string \"/v\", expected struct OpenVaultArgs"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json::read<vault::OpenVaultArgs>(Json::parse(c.json)).error(), c.error) << c.json;
  // A repeated field never reaches the reader: the one parser refuses it first.
  EXPECT_EQ(json::parse(R"({"args": {"vault_path": "/a", "vault_path": "/b"}})").error(),
            "duplicate field `vault_path` at line 1 column 42");
}
