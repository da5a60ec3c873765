// The settings commands through the program's command table: their argument keys, the calling
// window as the origin of the change, and the table's argument failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/commands.hpp"
#include "base/json/parse.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting_responder.hpp"

namespace app = fennowick_lib::app;
namespace ipc = fennowick_lib::platform::ipc;
namespace storage = fennowick_lib::shared::storage;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using testing::ElementsAre;

namespace {

// Every test starts with one registered vault, "Notes". The checks on `payloads()` compare the
// complete list of events, so they rely on the app having sent none before the test body runs.
class SettingsCommands : public testing::Test {
 protected:
  void SetUp() override {
    // This comes before the registry is saved, because `app_config_file` below is given the handle
    // to find where the file belongs.
    handle.set_app_data_dir(tmp / "data");
    fs::create_directories(tmp / "Notes");
    std::string path = (tmp / "Notes").string();
    // The id is derived from the path text, so the entry must store the very same string it was
    // computed from.
    vault_id = storage::vault_id_for_path(path);
    storage::VaultStore registry;
    registry.vaults.push_back(storage::VaultEntry{storage::Vault{vault_id, path, "Notes", 1}, 1});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a vault
    // that was not registered.
    ASSERT_TRUE(storage::save_store_at(storage::app_config_file(handle, storage::kVaultStoreFile).value(), registry));
  }

  // "ok <compact JSON>" or "error <text>".
  std::string call(const std::string& command, const std::string& payload, std::string label = "main") {
    // The label is the calling window's. It comes back as the `origin` of a change event, and
    // calls that leave it out count as coming from "main".
    return call_command(handle, command, payload, std::move(label));
  }

  // Name and payload are joined into one text, so a single comparison covers the order of the
  // events, their names, and the order of the keys inside each payload.
  std::vector<std::string> payloads() const {
    std::vector<std::string> sent;
    for (const auto& event : handle.events()) sent.push_back(event.event + " " + event.payload.dump());
    return sent;
  }

  TempFolder tmp;
  FakeApp& handle = FakeApp::leaked();
  std::string vault_id;
};

}  // namespace

TEST_F(SettingsCommands, GlobalCommandsReadTheirKeysAndNameTheCallingWindow) {
  EXPECT_EQ(call("set_setting", R"({"key": "zoom_percent", "value": 110})", "w1"), "ok null");
  // The nested keys go in as b, a and are read back as a, b. The null for "gone" is stored as a
  // value and does not delete anything, as the read of several keys shows.
  EXPECT_EQ(call("set_settings", R"({"entries": {"theme": {"b": 1, "a": 2}, "gone": null}})", "settings"), "ok null");
  EXPECT_EQ(call("get_setting", R"({"key": "zoom_percent"})"), "ok 110");
  // A single read answers null for a key that was never set, so it cannot be told from a stored
  // null. The read of several keys can: it leaves "missing" out and keeps "gone".
  EXPECT_EQ(call("get_setting", R"({"key": "missing"})"), "ok null");
  EXPECT_EQ(call("get_settings", R"({"keys": ["theme", "gone", "missing"]})"),
            R"(ok {"theme":{"a":2,"b":1},"gone":null})");
  // Six calls are not needed to see the rule: two writes give two events and the reads add none. A
  // batch is one event, with its keys sorted, so theme, gone is reported as gone, theme.
  EXPECT_THAT(
      payloads(),
      ElementsAre(
          R"(settings_changed {"scope":"global","vault_id":null,"keys":["zoom_percent"],"origin":"w1"})",
          R"(settings_changed {"scope":"global","vault_id":null,"keys":["gone","theme"],"origin":"settings"})"));
}

TEST_F(SettingsCommands, VaultCommandsReadTheirKeysAndNameTheCallingWindow) {
  // The raw string stops inside the JSON quotes around the id, and the next one begins by closing
  // them. The pieces must stay paired or the payload is no longer JSON.
  EXPECT_EQ(call("set_vault_setting", R"({"vaultId": ")" + vault_id + R"(", "key": "k", "value": [1]})", "w2"),
            "ok null");
  EXPECT_EQ(call("set_vault_settings", R"({"vaultId": ")" + vault_id + R"(", "entries": {"j": true}})"), "ok null");
  EXPECT_EQ(call("get_vault_setting", R"({"vaultId": ")" + vault_id + R"(", "key": "k"})"), "ok [1]");
  EXPECT_EQ(call("get_vault_settings", R"({"vaultId": ")" + vault_id + R"(", "keys": ["j", "k", "x"]})"),
            R"(ok {"j":true,"k":[1]})");
  EXPECT_EQ(call("get_vault_setting", R"({"vaultId": "nope", "key": "k"})"), "error Vault not found");
  // Vault changes carry the vault's id where global ones carry null. The second write passed no
  // label, hence "main", and the failed lookup of "nope" sent nothing.
  EXPECT_THAT(payloads(), ElementsAre(R"(settings_changed {"scope":"vault","vault_id":")" + vault_id +
                                          R"(","keys":["k"],"origin":"w2"})",
                                      R"(settings_changed {"scope":"vault","vault_id":")" + vault_id +
                                          R"(","keys":["j"],"origin":"main"})"));
}

TEST_F(SettingsCommands, UnreadableArgumentsStopTheCommandBeforeAnyWork) {
  struct Case {
    const char* command;
    const char* payload;
    const char* error;
  };
  // The cases cover a missing key, a null, and wrong types. A list of pairs is not accepted as a
  // map, `vault_id` does not stand in for `vaultId`, and the number 1 is not turned into a string.
  const Case cases[] = {
      {"set_setting", R"({"key": "a"})",
       "invalid args `value` for command `set_setting`: command set_setting missing required key value"},
      {"set_setting", R"({"value": 1})",
       "invalid args `key` for command `set_setting`: command set_setting missing required key key"},
      {"set_settings", R"({"entries": null})",
       "invalid args `entries` for command `set_settings`: invalid type: null, expected a map"},
      {"set_settings", R"({"entries": [["a", 1]]})",
       "invalid args `entries` for command `set_settings`: invalid type: sequence, expected a map"},
      {"get_settings", R"({"keys": "a"})",
       "invalid args `keys` for command `get_settings`: invalid type: string \"a\", expected a sequence"},
      {"get_vault_settings", R"({"vault_id": "x", "keys": []})",
       "invalid args `vaultId` for command `get_vault_settings`: command get_vault_settings missing required key "
       "vaultId"},
      {"set_vault_setting", R"({"vaultId": 1, "key": "a", "value": 1})",
       "invalid args `vaultId` for command `set_vault_setting`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.payload), std::string("error ") + c.error) << c.command;
  // A null value is a value.
  EXPECT_EQ(call("set_setting", R"({"key": "a", "value": null})"), "ok null");
  // One event in total, from the null write just above, proves that none of the refused calls
  // announced a change.
  EXPECT_EQ(handle.events().size(), 1u);
}

// A value that would make a settings file larger than its reader takes is refused; the file and
// every other setting stay usable.
TEST_F(SettingsCommands, AValueTooLargeForTheFileIsRefusedAndChangesNothing) {
  // The prefix ends after the comma, so each call below appends the remaining keys and the closing
  // brace.
  std::string in_vault = R"({"vaultId": ")" + vault_id + R"(", )";
  EXPECT_EQ(call("set_setting", R"({"key": "zoom_percent", "value": 110})"), "ok null");
  EXPECT_EQ(call("set_vault_setting", in_vault + R"("key": "k", "value": 1})"), "ok null");
  // Counted after the two good writes, so the later comparison shows that neither refusal sent an
  // event.
  std::size_t events = handle.events().size();
  // 5 << 20 is 5242880 characters, already above the limit of 4194304. The quotes and the small
  // settings beside it add a few dozen bytes, so the size still begins with 5242 and the pattern
  // leaves the last digits open.
  std::string huge = "\"" + std::string(5u << 20, 'x') + "\"";
  EXPECT_THAT(call("set_setting", R"({"key": "big", "value": )" + huge + "}"),
              testing::MatchesRegex("error .*/settings\\.json would be too large to read back \\(5242[0-9]+ bytes, at "
                                    "most 4194304\\)"));
  EXPECT_THAT(call("set_vault_setting", in_vault + R"("key": "big", "value": )" + huge + "}"),
              testing::MatchesRegex("error .*/settings\\.json would be too large to read back .*"));
  EXPECT_EQ(handle.events().size(), events);
  // "big" is absent from the answer instead of null, so the refused value was not stored in any
  // form.
  EXPECT_EQ(call("get_settings", R"({"keys": ["zoom_percent", "big"]})"), R"(ok {"zoom_percent":110})");
  EXPECT_EQ(call("get_vault_settings", in_vault + R"("keys": ["k", "big"]})"), R"(ok {"k":1})");
  // A further write and read show that the refusal did not leave the store stuck.
  EXPECT_EQ(call("set_setting", R"({"key": "zoom_percent", "value": 120})"), "ok null");
  EXPECT_EQ(call("get_setting", R"({"key": "zoom_percent"})"), "ok 120");
}
