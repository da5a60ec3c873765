// Each vault's settings file: looked up through the registry file alone, read without creating
// anything, written into `.fennowick` only, never through a link, and announced per vault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json/parse.hpp"
#include "features/settings/service.hpp"
#include "features/vault_settings/service.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace vault_settings = fennowick_lib::features::vault_settings::service;
namespace storage = fennowick_lib::shared::storage;
namespace json = fennowick_lib::base::json;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::base::json::Object;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr const char* kVaultSettingsTarget = "fennowick_lib::features::vault_settings::service";

Json vault_json(std::string_view text) { return json::parse(text).value(); }

// Registers two vaults, A and B, by writing the registry file directly and without the vault
// service. The helpers turn each result into text, so one string comparison covers both success
// and failure.
class VaultSettings : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before the registrations, because the path of the registry file is derived from
    // it.
    app.set_app_data_dir(tmp / "data");
    fs::create_directories(tmp / "A");
    fs::create_directories(tmp / "B");
    a = register_vault(tmp / "A");
    b = register_vault(tmp / "B");
  }

  // Loads the registry, appends an entry and saves it, so a second call keeps the first vault. The
  // first call finds no file and starts from an empty store.
  std::string register_vault(const fs::path& folder) {
    storage::Vault vault{storage::vault_id_for_path(folder.string()), folder.string(), folder.filename().string(), 1};
    auto path = storage::app_config_file(app, storage::kVaultStoreFile).value();
    auto registry = storage::load_store_at(path).value();
    registry.vaults.push_back(storage::VaultEntry{vault, 1});
    EXPECT_TRUE(storage::save_store_at(path, registry));
    return vault.id;
  }

  fs::path file_of(const fs::path& folder) const { return folder / ".fennowick" / "settings.json"; }

  // Gives the JSON of the requested keys, or the error behind the word "error". No JSON text
  // starts with that word, so the two cannot be confused.
  std::string get(const std::string& id, std::string_view keys) {
    auto got = vault_settings::get_vault_settings(id, vault_json(keys).get<std::vector<std::string>>(), app).wait();
    return got ? got->dump() : "error " + got.error();
  }
  std::string get_one(const std::string& id, const std::string& key) {
    auto got = vault_settings::get_vault_setting(id, key, app).wait();
    return got ? got->dump() : "error " + got.error();
  }
  // The label stands for the calling window and comes back as the origin of the change event.
  std::string set(const std::string& id, std::string_view entries, std::string label = "main") {
    auto done =
        vault_settings::set_vault_settings(id, Object{vault_json(entries)}, app, CallingWindow{std::move(label)})
            .wait();
    return done ? "ok" : "error " + done.error();
  }
  std::string set_one(const std::string& id, const std::string& key, Json value) {
    auto done = vault_settings::set_vault_setting(id, key, std::move(value), app, CallingWindow{"main"}).wait();
    return done ? "ok" : "error " + done.error();
  }

  TempFolder tmp;
  FakeApp app;
  std::string a;
  std::string b;
};

}  // namespace

TEST_F(VaultSettings, TheFileIsABarePrettySortedObject) {
  // A change without keys still writes the file, as an empty object.
  ASSERT_EQ(set(a, "{}"), "ok");
  EXPECT_EQ(read_text(file_of(tmp / "A")), "{}");
  // Keys are sorted at both levels, but the array keeps its order, with b.md before a.md.
  ASSERT_EQ(set(a, R"({"starred_paths": ["b.md", "a.md"], "show_hidden_files": true, "view": {"z": 1, "a": 2.5}})"),
            "ok");
  EXPECT_EQ(read_text(file_of(tmp / "A")),
            "{\n"
            "  \"show_hidden_files\": true,\n"
            "  \"starred_paths\": [\n"
            "    \"b.md\",\n"
            "    \"a.md\"\n"
            "  ],\n"
            "  \"view\": {\n"
            "    \"a\": 2.5,\n"
            "    \"z\": 1\n"
            "  }\n"
            "}");
}

TEST_F(VaultSettings, ChangesMergeStoreNullAndRemoveNothing) {
  ASSERT_EQ(set(a, R"({"x": 1, "y": 2})"), "ok");
  // Null is stored as a value. It does not delete the key.
  ASSERT_EQ(set_one(a, "x", Json(nullptr)), "ok");
  ASSERT_EQ(set_one(a, "z", vault_json(R"({"b": 1, "a": 0})")), "ok");
  // A key that is absent, such as w, is left out of the answer, while x appears with its null.
  EXPECT_EQ(get(a, R"(["x", "y", "z", "w"])"), R"({"x":null,"y":2,"z":{"a":0,"b":1}})");
  EXPECT_EQ(get_one(a, "x"), "null");
  // Asking for a single key cannot show that difference: a stored null and an absent key both give
  // null.
  EXPECT_EQ(get_one(a, "w"), "null");
  EXPECT_FALSE(fs::exists(tmp / "B" / ".fennowick")) << "each vault has its own file";
}

TEST_F(VaultSettings, AnUnregisteredIdIsRefusedByEveryCommandAndNothingIsMade) {
  // An id in the right form for a folder that was never registered. A correct id is not enough:
  // the registry must list it.
  std::string folder_root = storage::vault_id_for_path((tmp / "Loose").string());
  EXPECT_EQ(get(folder_root, R"(["a"])"), "error Vault not found");
  EXPECT_EQ(get_one(folder_root, "a"), "error Vault not found");
  EXPECT_EQ(set(folder_root, R"({"a": 1})"), "error Vault not found");
  EXPECT_EQ(set_one(folder_root, "a", Json(1)), "error Vault not found");
  // One character short of a registered id, which shows that a prefix does not match.
  EXPECT_EQ(get(a.substr(0, 63), R"(["a"])"), "error Vault not found");
  EXPECT_TRUE(app.events().empty());
}

TEST_F(VaultSettings, ReadingCreatesNothing) {
  EXPECT_EQ(get(a, R"(["a"])"), "{}");
  EXPECT_EQ(get_one(a, "a"), "null");
  // Not even the settings folder may appear, so looking at a vault leaves no trace in it.
  EXPECT_THAT(tmp.names_in(tmp / "A"), IsEmpty());
}

TEST_F(VaultSettings, ADeletedVaultFolderReadsAsEmptyAndIsNotRecreatedByAWrite) {
  fs::remove_all(tmp / "A");
  // A missing folder counts as a vault without settings when reading. The write below is refused
  // instead, since making the settings folder would bring the deleted vault back as an almost
  // empty one.
  EXPECT_EQ(get(a, R"(["a"])"), "{}");
  EXPECT_EQ(set(a, R"({"a": 1})"), "error vault unavailable at path: " + (tmp / "A").string());
  EXPECT_FALSE(fs::exists(tmp / "A"));
  EXPECT_TRUE(app.events().empty());
}

TEST_F(VaultSettings, AReadOnlyVaultsSettingsCanBeRead) {
  ASSERT_EQ(set(a, R"({"a": 1})"), "ok");
  // Without write permission an attempt to create anything in these folders fails, so the reads
  // can succeed only if they create nothing.
  fs::permissions(tmp / "A" / ".fennowick", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(tmp / "A", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(tmp / "B", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(get(a, R"(["a"])"), R"({"a":1})");
  EXPECT_EQ(get(b, R"(["a"])"), "{}");
  // The superuser is not bound by permission bits and the write would succeed, so the refusal is
  // checked only for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(set(b, R"({"a": 1})"), "error Permission denied (os error 13)");
  }
  // Write permission has to come back, because entries cannot be deleted from a folder without it
  // and the temporary folder must be removable.
  fs::permissions(tmp / "A" / ".fennowick", fs::perms::owner_all);
  fs::permissions(tmp / "A", fs::perms::owner_all);
  fs::permissions(tmp / "B", fs::perms::owner_all);
  EXPECT_THAT(tmp.names_in(tmp / "B"), IsEmpty());
}

TEST_F(VaultSettings, WritesNeverGoThroughALinkedSettingsFolder) {
  // The target exists and is writable, so a write that followed the link would succeed and leave a
  // file here.
  fs::create_directories(tmp / "Outside");
  fs::create_directory_symlink(tmp / "Outside", tmp / "A" / ".fennowick");
  EXPECT_EQ(set(a, R"({"a": 1})"),
            "error vault settings folder is a symbolic link: " + (tmp / "A" / ".fennowick").string());
  EXPECT_THAT(tmp.names_in(tmp / "Outside"), IsEmpty());

  // A plain file in the place of the folder is a different failure and gives the system's own
  // error.
  write_text(tmp / "B" / ".fennowick", "not a folder");
  EXPECT_EQ(set(b, R"({"a": 1})"), "error Not a directory (os error 20)");
  EXPECT_TRUE(app.events().empty());
}

TEST_F(VaultSettings, TheReaderTakesTheFirstObjectAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Blank files fail and are not read as empty settings. Repeated keys are allowed here and the
  // last one wins at both depths: a becomes 2 and the nested x becomes null. The columns point at
  // the offending character, such as the x of "trux" at 11, or at the last one when the text ends
  // early, such as 7.
  const Case cases[] = {
      {"", "error EOF while parsing a value"},
      {" \n\t ", "error EOF while parsing a value"},
      {"[1]", "error Vault settings root must be a JSON object"},
      {"null", "error Vault settings root must be a JSON object"},
      {"{\n  \"a\": trux\n}", "error expected ident at line 2 column 11"},
      {R"({"a": 1, "a": 2, "n": {"x": 1, "x": null}})", R"({"a":2,"n":{"x":null}})"},
      {R"({"a": 1)", "error EOF while parsing an object at line 1 column 7"},
      {"\n  {\"a\": 1, \"n\": null}\n", R"({"a":1,"n":null})"},
  };
  for (const auto& c : cases) {
    fs::create_directories(tmp / "A" / ".fennowick");
    write_text(file_of(tmp / "A"), c.text);
    EXPECT_EQ(get(a, R"(["a", "n"])"), c.result) << c.text;
    // Where reading fails, writing must fail with the same text. A write that started from an
    // empty object would destroy what the user could still repair by hand.
    if (std::string(c.result).starts_with("error")) {
      EXPECT_EQ(set(a, R"({"b": 1})"), c.result) << c.text;
      EXPECT_EQ(read_text(file_of(tmp / "A")), c.text) << "the file is never repaired";
    }
  }
}

TEST_F(VaultSettings, TrailingContentIsIgnoredWithAWarningAndDroppedAtTheNextWrite) {
  fs::create_directories(tmp / "A" / ".fennowick");
  LogCapture logs;
  write_text(file_of(tmp / "A"), "{\"a\": 1}\n{\"b\": 2} garbage");
  // Only the first object counts, so b is not found although it stands in the file.
  EXPECT_EQ(get(a, R"(["a", "b"])"), R"({"a":1})");
  // The match is exact, so one read gives one warning and nothing else.
  EXPECT_THAT(logs.lines_of(kVaultSettingsTarget),
              ElementsAre(R"(DEBUG Getting vault settings vault_id=)" + a + R"( keys=["a", "b"])",
                          "WARN Vault settings contained trailing content; ignoring trailing bytes"));
  // A write stores the first object plus the change. The second object and the text after it are
  // lost at this point.
  ASSERT_EQ(set_one(a, "c", Json(3)), "ok");
  EXPECT_EQ(read_text(file_of(tmp / "A")), "{\n  \"a\": 1,\n  \"c\": 3\n}");

  // A first value that is no object still fails, after the warning.
  write_text(file_of(tmp / "A"), "5 x");
  EXPECT_EQ(get_one(a, "a"), "error Vault settings root must be a JSON object");
  // The warning comes before the root is checked, so it is logged even though the call fails.
  EXPECT_EQ(logs.lines_of(kVaultSettingsTarget).back(),
            "WARN Vault settings contained trailing content; ignoring trailing bytes");
}

TEST_F(VaultSettings, AChangeIsAnnouncedWithItsVaultSortedKeysAndOrigin) {
  ASSERT_EQ(set(a, R"({"starred_paths": [], "show_hidden_files": true})", "settings"), "ok");
  // An empty change is announced as well, with an empty list of keys.
  ASSERT_EQ(set(b, "{}", "w3"), "ok");
  std::vector<std::string> payloads;
  for (const auto& event : app.events()) {
    EXPECT_EQ(event.event, "settings_changed");
    // The event carries no window label; the origin in the payload tells where the change came
    // from.
    EXPECT_FALSE(event.label.has_value());
    payloads.push_back(event.payload.dump());
  }
  // The first change named starred_paths first, but the keys are announced in sorted order. The
  // fields of the payload keep the order shown here.
  EXPECT_THAT(payloads, ElementsAre(R"({"scope":"vault","vault_id":")" + a +
                                        R"(","keys":["show_hidden_files","starred_paths"],"origin":"settings"})",
                                    R"({"scope":"vault","vault_id":")" + b + R"(","keys":[],"origin":"w3"})"));
}

// Six threads write 15 keys each, the even ones to A and the odd ones to B. Each change rewrites
// the whole file, so two overlapping writes to one vault would lose a key.
TEST_F(VaultSettings, ConcurrentWritersToTwoVaultsLoseNoKey) {
  constexpr int kWriters = 6;
  constexpr int kKeysEach = 15;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The writer's number is copied because the loop changes it. The rest is shared by reference
    // and outlives the threads, which are joined below.
    writers.emplace_back([&, w] {
      const std::string& id = w % 2 == 0 ? a : b;
      for (int k = 0; k < kKeysEach; ++k) {
        // The key joins the writer's and the key's number, such as w3_7, so no two writes share a
        // name and a lost write shows as a smaller count.
        if (set_one(id, "w" + std::to_string(w) + "_" + std::to_string(k), Json(k)) != "ok") ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  for (const auto& id : {a, b}) {
    auto stored = vault_settings::load_vault_settings(app, id);
    ASSERT_TRUE(stored) << stored.error();
    // Three writers per vault with 15 keys each make 45.
    EXPECT_EQ(stored->size(), static_cast<std::size_t>(kWriters / 2 * kKeysEach));
  }
  // No temporary or lock file stays behind in the vault.
  EXPECT_THAT(tmp.names_in(tmp / "A" / ".fennowick"), ElementsAre("settings.json"));
}

TEST_F(VaultSettings, ACorruptRegistryFailsEveryCommandWithItsText) {
  // Replaces the registry made in the setup with valid JSON that lacks its required field. The
  // error points at column 2, the closing brace.
  write_text(tmp / "data" / "fennowick" / "vaults.json", "{}");
  EXPECT_EQ(get(a, R"(["a"])"), "error missing field `vaults` at line 1 column 2");
  EXPECT_EQ(set(a, R"({"a": 1})"), "error missing field `vaults` at line 1 column 2");
  // The registry is read before anything in the vault is touched, so the failed write made no
  // folder.
  EXPECT_FALSE(fs::exists(tmp / "A" / ".fennowick"));
}
