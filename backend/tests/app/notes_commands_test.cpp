// The note and folder commands through the program's own command table: the keys they read, the
// refusals of the argument layer, and the JSON they answer with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/hooks.hpp"
#include "features/notes/service.hpp"
#include "features/watcher/registry.hpp"
#include "support/test_vault.hpp"
#include "support/waiting_responder.hpp"

using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::TestVault;

namespace {

// Gives each test a fresh vault and sends commands through the app that owns it, as window "main"
// unless a label is passed.
class NotesCommands : public testing::Test {
 protected:
  // The watch commands need this registry among the app's managed state, and the subscription test
  // looks it up there to count subscribers.
  void SetUp() override { vault.app.manage_new<fennowick_lib::features::watcher::WatcherRegistry>(); }
  std::string call(const std::string& command, const std::string& payload, std::string label = "main") {
    return call_command(vault.app, command, payload, std::move(label));
  }
  // `rest` is spliced in as raw JSON and must bring its own leading comma: `,"noteId":"b.md"`
  // gives `{"vaultId":"…","noteId":"b.md"}`. An empty `rest` leaves the vault id alone.
  std::string with_vault(const std::string& rest) { return R"({"vaultId":")" + vault.id + "\"" + rest + "}"; }

  TestVault vault;
};

}  // namespace

TEST_F(NotesCommands, ReadCommandsAnswerTheirRecords) {
  vault.write("b.md", "# Bee");
  vault.write("sub/a.md", "A");
  // The modification time differs on every run, so it is read from the file and put into the
  // expected answers.
  std::string b_time = std::to_string(fennowick_lib::features::notes::service::file_meta(vault / "b.md")->first);
  EXPECT_EQ(call("list_folders", with_vault("")), R"(ok ["sub"])");
  EXPECT_EQ(call("read_note_meta", with_vault(R"(,"noteId":"b.md")")),
            R"(ok {"id":"b.md","path":"b.md","name":"b","title":"Bee","mtime_ms":)" + b_time + R"(,"size_bytes":5})");
  // A note that is gone does not fail the batch; its error takes its place in the answer, in the
  // order asked.
  EXPECT_EQ(call("read_notes_meta", with_vault(R"(,"noteIds":["b.md","gone.md"])")),
            R"(ok [{"meta":{"id":"b.md","path":"b.md","name":"b","title":"Bee","mtime_ms":)" + b_time +
                R"json(,"size_bytes":5}},{"error":"No such file or directory (os error 2)"}])json");
  EXPECT_THAT(call("read_note", with_vault(R"(,"noteId":"sub/a.md")")),
              testing::AllOf(testing::StartsWith(R"(ok {"meta":{"id":"sub/a.md","path":"sub/a.md","name":"a")"),
                             testing::EndsWith(R"(,"size_bytes":1},"markdown":"A"})")));
  EXPECT_THAT(call("list_notes", with_vault("")), testing::StartsWith(R"(ok [{"id":"b.md")"));
  // Two notes are counted although only b.md lies at the top, so the count reaches into
  // subfolders.
  EXPECT_EQ(call("get_folder_stats", with_vault(R"(,"folderPath":"")")), R"(ok {"note_count":2,"folder_count":1})");
  // Folders and notes share one numbering with folders first. Offset 1 skips "sub" and leaves
  // b.md, and since 1 + 1 reaches the total of 2, nothing more follows.
  EXPECT_EQ(call("list_folder_contents", with_vault(R"(,"folderPath":"","offset":1,"limit":5)")),
            R"(ok {"notes":[{"id":"b.md","path":"b.md","name":"b","title":"Bee","mtime_ms":)" + b_time +
                R"(,"size_bytes":5}],"subfolders":[],"total_count":2,"has_more":false})");
}

TEST_F(NotesCommands, ArgumentsAreCheckedBeforeAnyWork) {
  EXPECT_EQ(call("read_note", with_vault("")),
            "error invalid args `noteId` for command `read_note`: command read_note missing required key noteId");
  EXPECT_EQ(call("list_notes", R"({"vaultId":7})"),
            "error invalid args `vaultId` for command `list_notes`: invalid type: integer `7`, expected a string");
  // Offsets are unsigned, so a negative number is refused while the arguments are read. Only the
  // start of the message is compared.
  EXPECT_THAT(call("list_folder_contents", with_vault(R"(,"folderPath":"","offset":-1,"limit":5)")),
              testing::StartsWith("error invalid args `offset` for command `list_folder_contents`: invalid value"));
  // These arguments are well formed, so the command itself runs and answers with its own error,
  // without the "invalid args" prefix.
  EXPECT_EQ(call("get_folder_stats", R"({"vaultId":"nope","folderPath":""})"), "error vault not found");
}

// The calls build on each other: n.md is created, renamed to m.md and deleted, then folder f
// becomes g, receives a.md and is deleted. Moving one call breaks those after it.
TEST_F(NotesCommands, ChangingCommandsTakeTheirRecordUnderArgs) {
  vault.write("a.md", "A");
  std::string id = vault.id;
  EXPECT_THAT(call("write_note", R"({"args":{"vault_id":")" + id + R"(","note_id":"a.md","markdown":"B"}})"),
              testing::MatchesRegex("ok [0-9]+"));
  // A record may also come as an array, its values taken by position instead of by key.
  EXPECT_THAT(call("create_note", R"({"args":[")" + id + R"(","n.md","# N"]})"),
              testing::StartsWith(R"(ok {"id":"n.md","path":"n.md","name":"n","title":"N")"));
  EXPECT_EQ(call("rename_note", R"({"args":{"vault_id":")" + id + R"(","from":"n.md","to":"m.md"}})"), "ok null");
  EXPECT_EQ(call("delete_note", R"({"args":{"vault_id":")" + id + R"(","note_id":"m.md"}})"), "ok null");
  EXPECT_EQ(call("create_folder", R"({"args":{"vault_id":")" + id + R"(","parent_path":"","folder_name":"f"}})"),
            "ok null");
  EXPECT_EQ(call("rename_folder", R"({"args":{"vault_id":")" + id + R"(","from_path":"f","to_path":"g"}})"), "ok null");
  // Each item gets a result of its own, with the path it had and the one it has now.
  EXPECT_EQ(call("move_items",
                 R"({"args":{"vault_id":")" + id +
                     R"(","items":[{"path":"a.md","is_folder":false}],"target_folder":"g","overwrite":false}})"),
            R"(ok [{"path":"a.md","new_path":"g/a.md","success":true,"error":null}])");
  // The folder still holds a.md at this point, so deletion does not require an empty folder.
  EXPECT_EQ(call("delete_folder", R"({"args":{"vault_id":")" + id + R"(","folder_path":"g"}})"), "ok null");
  // No vault has the id "v", yet the missing field is what gets reported: the record is read in
  // full before the vault is looked up.
  EXPECT_EQ(call("write_note", R"({"args":{"vault_id":"v","note_id":"a.md"}})"),
            "error invalid args `args` for command `write_note`: missing field `markdown`");
  EXPECT_EQ(
      call("delete_note", R"({"args":["v"]})"),
      "error invalid args `args` for command `delete_note`: invalid length 1, expected struct NoteDeleteArgs with 2 "
      "elements");
}

// Subscriptions are counted per vault and keyed by window label. A share ends when its own window
// unwatches, when its page ends or when the window is destroyed.
TEST_F(NotesCommands, WatchSubscriptionsBelongToTheCallingWindowUntilItsPageEnds) {
  namespace platform = fennowick_lib::platform;
  auto& registry = *vault.app.state<fennowick_lib::features::watcher::WatcherRegistry>();
  EXPECT_EQ(call("watch_vault", with_vault(""), "main"), "ok null");
  EXPECT_EQ(call("watch_vault", with_vault(""), "w1"), "ok null");
  EXPECT_EQ(registry.subscriber_count(vault.id), 2u);
  // Unwatching without a subscription succeeds and must not take away another window's share.
  EXPECT_EQ(call("unwatch_vault", with_vault(""), "w2"), "ok null");
  EXPECT_EQ(registry.subscriber_count(vault.id), 2u) << "w2 held nothing";
  EXPECT_EQ(call("unwatch_vault", with_vault(""), "main"), "ok null");
  EXPECT_EQ(registry.subscriber_count(vault.id), 1u);
  // w1's page crashes or reloads: it never unwatches, so the shell's event gives its share up.
  fennowick_lib::app::on_window_event(vault.app, platform::WindowEvent{"w1", platform::WindowEvent::Kind::PageEnded});
  EXPECT_EQ(registry.subscriber_count(vault.id), 0u);
  // The count is back at zero here, so w3 is the sole subscriber and its destruction alone must
  // bring the count down again.
  EXPECT_EQ(call("watch_vault", with_vault(""), "w3"), "ok null");
  fennowick_lib::app::on_window_event(vault.app, platform::WindowEvent{"w3", platform::WindowEvent::Kind::Destroyed});
  EXPECT_EQ(registry.subscriber_count(vault.id), 0u);
  // Watching checks that the vault exists.
  EXPECT_EQ(call("watch_vault", R"({"vaultId":"nope"})"), "error vault not found");
  EXPECT_EQ(
      call("unwatch_vault", R"({})"),
      "error invalid args `vaultId` for command `unwatch_vault`: command unwatch_vault missing required key vaultId");
}
