// A writer process saving notes through `write_note` is killed with SIGKILL in the middle of
// 1,000 saves: every note is then one whole version, the old or a newer one, never empty or cut.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "features/notes/service.hpp"
#include "features/notes/writing.hpp"
#include "support/test_vault.hpp"

extern char** environ;

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TestVault;

namespace {

constexpr int kNotes = 10;
constexpr int kWrites = 1000;
constexpr const char* kVaultVariable = "FENNOWICK_RELIABILITY_VAULT";
constexpr const char* kFirstVersionVariable = "FENNOWICK_RELIABILITY_FIRST";

std::string note_name(int note) { return "note-" + std::to_string(note) + ".md"; }

// A version names itself at both ends, so a cut or mixed file cannot pass for one.
std::string version_text(int note, int version) {
  std::string mark = "note " + std::to_string(note) + " version " + std::to_string(version) + "\n";
  return "# " + mark + std::string(32 * 1024 + version % 97, 'x') + "\n" + mark;
}

// The version the file holds, or -1 when it is not one whole version.
int version_in(int note, const std::string& text) {
  std::string prefix = "# note " + std::to_string(note) + " version ";
  if (!text.starts_with(prefix)) return -1;
  int version = std::atoi(text.c_str() + prefix.size());
  return text == version_text(note, version) ? version : -1;
}

pid_t spawn_writer(const fs::path& vault, int first_version) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=NoteWriteReliability.WriterProcess";
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};
  std::vector<std::string> variables = {std::string(kVaultVariable) + "=" + vault.string(),
                                        std::string(kFirstVersionVariable) + "=" + std::to_string(first_version)};
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (auto& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

// The writer: run only as the child of the test below.
TEST(NoteWriteReliability, WriterProcess) {
  const char* root = std::getenv(kVaultVariable);
  if (root == nullptr) GTEST_SKIP() << "runs as the writer child of KillDuringWritesLeavesWholeNotes";
  int first = std::atoi(std::getenv(kFirstVersionVariable));
  auto& app = fennowick_lib::test_support::FakeApp::leaked();
  app.manage_new<fennowick_lib::features::workspace::service::RootRegistry>();
  std::string id = "reliability";
  fennowick_lib::features::workspace::service::register_root(app, id, root);
  for (int i = 0; i < kWrites; ++i) {
    int note = i % kNotes;
    auto saved = notes::write_note_sync(app, {id, note_name(note), version_text(note, first + i), std::nullopt});
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
}

TEST(NoteWriteReliability, KillDuringWritesLeavesWholeNotes) {
  TestVault vault;
  std::vector<int> last(kNotes);
  for (int note = 0; note < kNotes; ++note) {
    vault.write(note_name(note), version_text(note, 0));
    last[static_cast<std::size_t>(note)] = 0;
  }
  for (int round = 0; round < 2; ++round) {
    int first = (round + 1) * kWrites;
    pid_t writer = spawn_writer(vault.root, first);
    ASSERT_GT(writer, 0);
    // Killed once a part of this round's saves have landed, at a different point each round.
    int kill_after = first + 150 + 250 * round;
    bool killed = false;
    while (true) {
      int status = 0;
      if (::waitpid(writer, &status, WNOHANG) == writer) break;
      int note = kill_after % kNotes;
      if (version_in(note, read_text(vault / note_name(note))) >= kill_after && !killed) {
        ::kill(writer, SIGKILL);
        killed = true;
      }
    }
    for (int note = 0; note < kNotes; ++note) {
      int version = version_in(note, read_text(vault / note_name(note)));
      ASSERT_GE(version, last[static_cast<std::size_t>(note)]) << "round " << round << " note " << note;
      last[static_cast<std::size_t>(note)] = version;
    }
    EXPECT_TRUE(killed) << "round " << round << ": the writer finished before it could be killed";
    // What a killed save leaves behind is a temporary file, never a note.
    EXPECT_EQ(notes::count_notes_at(vault.root), static_cast<std::uint64_t>(kNotes));
  }
}
