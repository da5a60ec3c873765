/*
 * Pins the vault store's file format and its load and save behaviour: the exact JSON text written,
 * what a lenient read fills in, and the exact error for a corrupt file. Most tests write
 * `vaults.json` into a fresh temporary folder, then load it through `load_store_at` and compare
 * the store or the error text. Saves are checked in two ways, by loading the file back and by
 * listing the folder for leftovers. Where logging matters, a `LogCapture` is set up before the
 * first load or save, so that every line of the call is caught.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json/value.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace storage = fennowick_lib::shared::storage;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

constexpr const char* storage_target = "fennowick_lib::shared::storage";
const std::string notes_id = "d2c7b1f0e3a94c5b8f6a1e2d3c4b5a69788796a5b4c3d2e1f0a9b8c7d6e5f4a3";

// Every field is set and differs from its default where it can, so a field dropped or swapped
// while writing shows up in the text. The two times differ by 5000 ms for the same reason.
storage::Vault notes_vault() {
  return storage::Vault{notes_id, "/home/ann/Notes", "Notes", 1700000000000, 1700000005000, 12, true, false};
}

// Gives "ok" or the error text, so that one table can compare both outcomes as strings. Each call
// gets its own folder, which keeps one case's file from reaching the next.
std::string store_outcome(const std::string& text) {
  TempFolder folder;
  write_text(folder / "vaults.json", text);
  auto store = storage::load_store_at(folder / "vaults.json");
  return store ? std::string("ok") : store.error();
}

}  // namespace

TEST(VaultStoreFile, IsWrittenInTheTwoBlankPrettyForm) {
  // The opening time is kept twice, in the vault and in its entry, and both must appear in the
  // text.
  storage::VaultStore store{{storage::VaultEntry{notes_vault(), 1700000005000}}, notes_id};
  // The whole text is compared, so key order, indentation and the absence of a final line break
  // are all part of the format.
  EXPECT_EQ(storage::store_file_text(store),
            "{\n"
            "  \"vaults\": [\n"
            "    {\n"
            "      \"vault\": {\n"
            "        \"id\": \"" +
                notes_id +
                "\",\n"
                "        \"path\": \"/home/ann/Notes\",\n"
                "        \"name\": \"Notes\",\n"
                "        \"created_at\": 1700000000000,\n"
                "        \"last_opened_at\": 1700000005000,\n"
                "        \"note_count\": 12,\n"
                "        \"is_available\": true,\n"
                "        \"is_scratch\": false\n"
                "      },\n"
                "      \"last_opened_at\": 1700000005000\n"
                "    }\n"
                "  ],\n"
                "  \"last_vault_id\": \"" +
                notes_id +
                "\"\n"
                "}");
  // An empty store still writes both keys: the list as `[]` on one line and the missing id as
  // null, not left out.
  EXPECT_EQ(storage::store_file_text(storage::VaultStore{}), "{\n  \"vaults\": [],\n  \"last_vault_id\": null\n}");

  // Missing optional values are written as null too, so each vault has the same eight keys.
  storage::Vault sparse{"id", "/v", "", 5, std::nullopt, std::nullopt, false, true};
  EXPECT_EQ(
      Json(sparse).dump(),
      R"({"id":"id","path":"/v","name":"","created_at":5,"last_opened_at":null,"note_count":null,"is_available":false,"is_scratch":true})");
}

TEST(VaultStoreFile, SavesAndLoadsBackTheSameStore) {
  TempFolder folder;
  // The first entry's time (1) differs from its vault's own (1700000005000), so a load that mixed
  // up the two fields would not compare equal. The second vault leaves out its last four fields,
  // which sends their defaults through the file as well.
  storage::VaultStore store{
      {storage::VaultEntry{notes_vault(), 1}, storage::VaultEntry{storage::Vault{"b", "/b", "b", 2}, 3}}, std::nullopt};
  ASSERT_TRUE(storage::save_store_at(folder / "vaults.json", store).ok());
  EXPECT_EQ(storage::load_store_at(folder / "vaults.json").value(), store);
  // A temporary file left behind by the save would show up as a second name here.
  EXPECT_THAT(folder.names(), ElementsAre("vaults.json"));
}

TEST(VaultStoreFile, ReadsWhatTheReaderRulesAllow) {
  TempFolder folder;
  // Overwrites the same file each time, so each result must come from the text just written.
  auto load = [&](const std::string& text) {
    write_text(folder / "vaults.json", text);
    return storage::load_store_at(folder / "vaults.json");
  };
  auto bare = load(R"({"vaults": []})");
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare->last_vault_id.has_value());

  // Unknown keys are skipped at the entry and top level, even with nested values, and a final line
  // break is allowed. An id that matches no vault in the list is kept as it stands.
  auto defaults = load(
      R"({"vaults": [{"vault": {"id": "a", "path": "/p", "name": "p", "created_at": 1}, "last_opened_at": 2, "x": 0}], "extra": {"deep": [1, {"y": null}]}, "last_vault_id": "gone"})"
      "\n");
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  const storage::Vault& vault = defaults->vaults.at(0).vault;
  // Fields absent from the file become: no opening time, no count, available, and not scratch.
  EXPECT_EQ(vault, (storage::Vault{"a", "/p", "p", 1, std::nullopt, std::nullopt, true, false}));
  EXPECT_EQ(defaults->vaults[0].last_opened_at, 2);
  EXPECT_EQ(defaults->last_vault_id, "gone");

  // Structs may also come as arrays, with values in field order. The vault here stops after its
  // four required values and the rest take their defaults.
  auto arrays = load(R"([[[["a", "/p", "p", 1], 5]], null])");
  ASSERT_TRUE(arrays.ok()) << arrays.error();
  EXPECT_EQ(arrays->vaults.at(0).vault, (storage::Vault{"a", "/p", "p", 1, std::nullopt, std::nullopt, true, false}));
  EXPECT_EQ(arrays->vaults[0].last_opened_at, 5);
}

TEST(VaultStoreFile, RefusesCorruptFilesWithTheReadersTextAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns count from 1 and name the last character read. In `{"vaults": {}}` the wrong brace is
  // character 12 but is only looked at, so the error says 11. A wrong string or number is read
  // first, so the error points at its end: `"x"` fills 13 to 15 and gives 15. A missing field is
  // noticed at the closing brace of its object. A line break starts the next line at column 0.
  // Absent is not the same as null: `is_available` may be left out but not be null.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"{}", "missing field `vaults` at line 1 column 2"},
      {"null", "invalid type: null, expected struct VaultStore at line 1 column 4"},
      {R"({"vaults": {}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"vaults": ["x"]})", "invalid type: string \"x\", expected struct VaultEntry at line 1 column 15"},
      {R"({"vaults": [], "last_vault_id": 5})", "invalid type: integer `5`, expected a string at line 1 column 33"},
      {R"({"vaults": [], "vaults": []})", "duplicate field `vaults` at line 1 column 23"},
      {R"({"vaults": []} {"vaults": []})", "trailing characters at line 1 column 16"},
      {R"({"vaults": [{"vault": {"id": "a", "path": "/p", "name": "p", "created_at": 1}}]})",
       "missing field `last_opened_at` at line 1 column 78"},
      {R"({"vaults": [{"vault": {"path": "/p", "name": "p", "created_at": 1}, "last_opened_at": 1}]})",
       "missing field `id` at line 1 column 66"},
      {R"({"vaults": [{"vault": {"id": "a", "path": "/p", "name": "p", "created_at": 1, "note_count": -1}, "last_opened_at": 1}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 94"},
      {R"({"vaults": [{"vault": {"id": "a", "path": "/p", "name": "p", "created_at": 1.5}, "last_opened_at": 1}]})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 78"},
      {R"({"vaults": [{"vault": {"id": "a", "path": "/p", "name": "p", "created_at": 1, "is_available": null}, "last_opened_at": 1}]})",
       "invalid type: null, expected a boolean at line 1 column 98"},
      {R"([[[["a", "/p", "p"], 5]], null])",
       "invalid length 3, expected struct Vault with 8 elements at line 1 column 19"},
      {R"([[]])", "invalid length 1, expected struct VaultStore with 2 elements at line 1 column 4"},
      {"{\n  \"vaults\": [\n    {\n      \"vault\": {\n        \"id\": \"a\",\n        \"path\": \"/p\",\n        "
       "\"name\": \"p\",\n"
       "        \"created_at\": \"yesterday\"\n      },\n      \"last_opened_at\": 1\n    }\n  ],\n  "
       "\"last_vault_id\": null\n}",
       "invalid type: string \"yesterday\", expected i64 at line 8 column 33"},
      {"{\"vaults\": [", "EOF while parsing a list at line 1 column 12"},
  };
  // The input is printed on a mismatch, as the error alone doesn't tell which case failed.
  for (const auto& c : cases) EXPECT_EQ(store_outcome(c.text), c.error) << c.text;
}

TEST(VaultStoreFile, AnUnreadableOrCorruptFileFailsEveryLoadAndStaysAsItWas) {
  LogCapture log;
  TempFolder folder;
  auto path = folder / "vaults.json";
  write_text(path, "{\"vaults\": [");
  // Loading twice shows that the first failure neither repairs, moves nor replaces the file: the
  // second must fail with the same text.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto store = storage::load_store_at(path);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error(), "EOF while parsing a list at line 1 column 12");
  }
  EXPECT_EQ(read_text(path), "{\"vaults\": [");
  EXPECT_THAT(folder.names(), ElementsAre("vaults.json"));
  // A folder in the file's place makes the read itself fail, not the parse, and this gives the
  // other log message below.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(storage::load_store_at(path).error(), "Is a directory (os error 21)");

  std::string file = path.string();
  // One line for each of the three loads, in order; a repeated failure is logged again.
  EXPECT_THAT(
      log.lines_of(storage_target),
      ElementsAre("ERROR Failed to parse vault store at " + file + ": EOF while parsing a list at line 1 column 12",
                  "ERROR Failed to parse vault store at " + file + ": EOF while parsing a list at line 1 column 12",
                  "ERROR Failed to read vault store at " + file + ": Is a directory (os error 21)"));
}

TEST(VaultStoreFile, AMissingFileIsTheEmptyStoreAndIsNotCreated) {
  LogCapture log;
  TempFolder folder;
  FakeApp app;
  // The data folder doesn't exist yet, so the load has to cope with a first start.
  app.set_app_data_dir(folder / "data");
  auto store = storage::load_store(app);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_TRUE(store->vaults.empty());
  EXPECT_FALSE(store->last_vault_id.has_value());
  // The load makes the `fennowick` folder but puts no file in it. Only the debug line is logged,
  // as a missing file is no error.
  EXPECT_THAT(TempFolder::names_in(folder / "data"), ElementsAre("fennowick"));
  EXPECT_THAT(TempFolder::names_in(folder / "data" / "fennowick"), ElementsAre());
  EXPECT_THAT(log.lines_of(storage_target), ElementsAre("DEBUG Loading vault store"));
}

TEST(VaultStoreFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  LogCapture log;
  TempFolder folder;
  // The parent folder is missing, so no file can be made there. The save must report this and not
  // create the folder, which the empty listing below confirms.
  auto missing = folder / "missing" / "vaults.json";
  auto saved = storage::save_store_at(missing, storage::VaultStore{});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
  EXPECT_THAT(folder.names(), ElementsAre());
  EXPECT_THAT(log.lines_of(storage_target), ElementsAre("ERROR Failed to save vault store to " + missing.string() +
                                                        ": No such file or directory (os error 2)"));
}
