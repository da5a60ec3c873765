// The session, external-note and tab commands through the program's own command table: the keys
// they read and the JSON they answer with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/commands.hpp"
#include "features/notes/service.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/window.hpp"
#include "support/temp_folder.hpp"
#include "support/test_vault.hpp"
#include "support/waiting_responder.hpp"

namespace roots = fennowick_lib::features::workspace::roots;
namespace handoff = fennowick_lib::features::workspace::handoff;
namespace window = fennowick_lib::features::workspace::window;
using fennowick_lib::platform::WindowFrame;
using fennowick_lib::test_support::call_command;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TestVault;
using fennowick_lib::test_support::WaitingResponder;
using fennowick_lib::test_support::write_text;
using testing::MatchesRegex;

namespace {

// Every byte but ASCII letters and digits as "%XX".
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that the shift below gives an index from 0 to 15. With a
  // signed type, a byte of 0x80 or more could be negative and index outside the digits.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      // The high half comes first: "{" is 0x7B and becomes "%7B".
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// Each test gets a vault of its own, so files written by one are not seen by another. Requests go
// in either as JSON text or as raw bytes with a header, and both helpers give the answer as one
// line starting with "ok" or "error", which lets a test compare result and content together.
class DocumentsCommands : public testing::Test {
 protected:
  // The label names the window that sends the command. It matters for the tab commands, whose
  // answers depend on the sender.
  std::string call(const std::string& command, const std::string& payload, std::string label = "main") {
    return call_command(vault.app, command, payload, std::move(label));
  }

  // A raw-body request: the bytes as the body, the arguments percent-encoded in the header.
  std::string call_raw(const std::string& command, const std::string& encoded_args, const std::string& body) {
    fennowick_lib::platform::ipc::InvokeRequest request;
    request.command = command;
    // The body is carried as bytes and not as JSON, which is what the image commands require.
    request.payload = fennowick_lib::platform::ipc::Bytes(body.begin(), body.end());
    request.headers.add("fennowick-args", encoded_args);
    request.window_label = "main";
    // The test keeps its own reference to the responder, because it has to wait on it after the
    // request has been handed over.
    auto responder = std::make_shared<WaitingResponder>();
    request.responder = responder;
    // A false answer means the command was not taken up, so waiting for a response would be
    // pointless.
    if (!fennowick_lib::app::dispatch_command(vault.app, request)) return "unknown command";
    auto answer = responder->wait();
    if (!answer) return "no answer";
    // The value is written as JSON, so a returned string keeps its quotes, as in the expected
    // "pic.gif" answers below.
    if (answer->first) return "ok " + answer->second.dump();
    // Errors are read as plain strings and carry no quotes; an error of another JSON type would
    // throw here.
    return "error " + answer->second.get<std::string>();
  }

  TestVault vault;
};

}  // namespace

TEST_F(DocumentsCommands, SessionCommands) {
  std::string id = vault.id;
  // Before anything is saved, loading succeeds with null and is not an error.
  EXPECT_EQ(call("load_latest_vault_session", R"({"vaultId":")" + id + "\"}"), "ok null");
  EXPECT_EQ(call("save_latest_vault_session", R"({"vaultId":")" + id + R"(","session":{"tabs":[],"b":1}})"), "ok null");
  // The session was sent with "tabs" first but is stored with its keys sorted, indented by two
  // blanks and without a closing line feed. The load below returns the same object in compact
  // form.
  EXPECT_EQ(read_text(vault / ".fennowick/sessions/latest.json"), "{\n  \"b\": 1,\n  \"tabs\": []\n}");
  EXPECT_EQ(call("load_latest_vault_session", R"({"vaultId":")" + id + "\"}"), R"(ok {"b":1,"tabs":[]})");
  // A value of the wrong shape reaches the command's own check, while a missing key, tested next,
  // is refused earlier with the name of the argument.
  EXPECT_EQ(call("save_latest_vault_session", R"({"vaultId":")" + id + R"(","session":[]})"),
            "error Vault session root must be a JSON object");
  EXPECT_EQ(call("save_latest_vault_session", R"({"vaultId":")" + id + "\"}"),
            "error invalid args `session` for command `save_latest_vault_session`: command save_latest_vault_session "
            "missing required key session");
}

TEST_F(DocumentsCommands, ExternalNoteCommands) {
  std::string path = (vault.tmp / "outside.md").string();
  // An external note has no vault, so its full path serves as its id as well, and the title comes
  // from the heading in its text. The match stops at the modification time, which differs on each
  // run.
  EXPECT_THAT(
      call("create_external_note", R"({"args":{"path":")" + path + R"(","markdown":"# Out","overwrite":false}})"),
      testing::StartsWith(R"(ok {"id":")" + path + R"(","path":")" + path +
                          R"(","name":"outside.md","title":"Out","mtime_ms":)"));
  // The time is read back from the file so that the metadata answer below can be compared exactly.
  // It must be taken before the next write, which may change it.
  std::string mtime = std::to_string(fennowick_lib::features::notes::service::file_meta(path)->first);
  // The size counts bytes of the text: "# Out" has five.
  EXPECT_THAT(call("read_external_note", R"({"path":")" + path + "\"}"),
              testing::EndsWith(R"(,"size_bytes":5},"markdown":"# Out"})"));
  EXPECT_THAT(call("read_external_note_meta", R"({"path":")" + path + "\"}"),
              testing::EndsWith(mtime + R"(,"size_bytes":5})"));
  // A null expected time skips the conflict check, so the write goes through whatever the file's
  // time is.
  EXPECT_THAT(
      call("write_external_note", R"({"args":{"path":")" + path + R"(","markdown":"B","expected_mtime_ms":null}})"),
      MatchesRegex("ok [0-9]+"));
  // Arguments may also be given as a list in field order. The last one expects a modification time
  // of 1 millisecond, which the file just written cannot have, so the write is refused.
  EXPECT_EQ(call("write_external_note", R"({"args":[")" + path + R"(","C",1]})"), "error conflict:mtime_mismatch");
  EXPECT_EQ(call("write_external_note", R"({"args":{"path":")" + path + R"("}})"),
            "error invalid args `args` for command `write_external_note`: missing field `markdown`");
  // This path is relative and the text is empty, yet the error concerns the absent field: the
  // arguments must be complete before their values are considered.
  EXPECT_EQ(call("create_external_note", R"({"args":{"path":"a.md","markdown":""}})"),
            "error invalid args `args` for command `create_external_note`: missing field `overwrite`");

  // The image's arguments travel percent-encoded in the header.
  std::string args =
      percent_encode(R"({"note_path":")" + path + R"(","mime_type":"image/gif","custom_filename":"pic"})");
  // The name given has no extension, and the MIME type supplies ".gif". The next line finds the
  // file in the note's own folder.
  EXPECT_EQ(call_raw("write_external_image_asset", args, "GIF89a"), R"(ok "pic.gif")");
  EXPECT_EQ(read_text(vault.tmp / "pic.gif"), "GIF89a");
  // These arguments are incomplete as well, but the form of the request is checked first, so the
  // error speaks of the missing raw body.
  EXPECT_EQ(call("write_external_image_asset", R"({"note_path":")" + path + "\"}"),
            "error expected a raw request body with arguments in the fennowick-args header");
}

TEST_F(DocumentsCommands, VaultImageCommandTakesTheBytesAsItsBody) {
  std::string args = percent_encode(R"({"vault_id":")" + vault.id +
                                    R"(","note_path":"notes/a.md","mime_type":"image/gif","custom_filename":"pic"})");
  // The note lies in "notes", but the image goes to the assets folder at the top of the vault, and
  // the answer is a path relative to the vault.
  EXPECT_EQ(call_raw("write_image_asset", args, "GIF89a"), R"(ok ".assets/pic.gif")");
  EXPECT_EQ(vault.read(".assets/pic.gif"), "GIF89a");
  // Broken arguments in a raw request are reported against the header, since that is where they
  // travelled.
  EXPECT_EQ(
      call_raw("write_image_asset", percent_encode(R"({"vault_id":")" + vault.id + R"(","note_path":"a.md"})"), "x"),
      "error invalid fennowick-args header: missing field `mime_type`");
  // The arguments are complete here even without a custom name, so the request gets as far as
  // looking up the vault and fails there.
  EXPECT_EQ(call_raw("write_image_asset",
                     percent_encode(R"({"vault_id":"nope","note_path":"a.md","mime_type":"image/png"})"), "x"),
            "error vault not found");
  EXPECT_EQ(call("write_image_asset", R"({"vault_id":")" + vault.id + "\"}"),
            "error expected a raw request body with arguments in the fennowick-args header");
}

TEST_F(DocumentsCommands, TabCommands) {
  auto& app = vault.app;
  // The tab commands work on state kept in the application, so these four are registered before
  // the first command runs.
  app.manage_new<window::WindowTargets>();
  auto& window_roots = app.manage_new<roots::WindowRoots>();
  app.manage_new<handoff::PendingFiles>();
  app.manage_new<handoff::TabHandoffs>();
  // One object describes both windows in turn: the first covers 0 to 100 across, the second 200 to
  // 300, with a gap between them. A drop point can therefore lie in one of them at most.
  FakeWindow shown;
  shown.visible = true;
  shown.frame = WindowFrame{0, 0, 100, 100};
  app.add_window("main", shown);
  shown.frame = WindowFrame{200, 0, 100, 100};
  app.add_window("w1", shown);
  roots::OpenRoot root{vault.id, vault.root.string(), roots::RootKind::Vault};
  // Both windows claim the same vault, so a tab of one belongs to a root the other has open too.
  window_roots.claim(root, "main");
  window_roots.claim(root, "w1");

  // The point 250.5 by 10 lies inside the second window. The next point lies inside the window
  // that sends the command, which is reported as the source and without a label.
  EXPECT_EQ(call("resolve_tab_drop_target", R"({"x":250.5,"y":10})"), R"(ok {"kind":"window","label":"w1"})");
  EXPECT_EQ(call("resolve_tab_drop_target", R"({"x":10,"y":10})"), R"(ok {"kind":"source"})");
  // Coordinates must be JSON numbers; a number written as a string is refused and not converted.
  EXPECT_EQ(call("resolve_tab_drop_target", R"({"x":"10","y":10})"),
            "error invalid args `x` for command `resolve_tab_drop_target`: invalid type: string \"10\", expected f64");
  // The backslashes are part of this text, because it is placed inside a JSON string: the tab
  // travels as a string that itself holds JSON.
  const std::string tab = R"({\"entry\":{\"path\":\"a.md\"},\"is_active\":true})";
  EXPECT_EQ(call("move_tab_to_window", R"({"label":"w1","tab":")" + tab + "\"}"), "ok null");
  // The receiving window asks for itself, hence the third argument. It gets a list of strings,
  // each exactly as it was handed over.
  EXPECT_EQ(call("take_handed_off_tabs", "{}", "w1"), R"(ok ["{\"entry\":{\"path\":\"a.md\"},\"is_active\":true}"])");
  std::string launch_root = R"({"root_id":")" + vault.id + R"(","root_path":"/elsewhere","root_kind":"vault"})";
  // The labels "main" and "w1" are in use, so the new window is named "w2". Null coordinates are
  // accepted, so a tab can be detached without a drop point.
  EXPECT_EQ(
      call("detach_tab_to_new_window", R"({"root":)" + launch_root + R"(,"tab":")" + tab + R"(","x":null,"y":null})"),
      R"(ok "w2")");
  EXPECT_EQ(call("report_restart_prepared", "{}"), "ok null");
}
