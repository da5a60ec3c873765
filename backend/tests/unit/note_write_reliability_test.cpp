// A writer process saving notes through `write_note` is killed with SIGKILL in the middle of a
// run of 1,000 saves, at a different save each round: every note is then one whole version, the
// old or a newer one, never empty or cut, and the next save of each note goes through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/storage/file_descriptor.hpp"
#include "features/notes/service.hpp"
#include "features/notes/writing.hpp"
#include "support/note_versions.hpp"
#include "support/test_vault.hpp"

extern char** environ;

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::base::storage::FileDescriptor;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::reliability_note_name;
using fennowick_lib::test_support::reliability_version_in;
using fennowick_lib::test_support::reliability_version_text;
using fennowick_lib::test_support::TestVault;

namespace {

constexpr int kNotes = 10;
constexpr int kSaves = 1000;
// Far more than a save takes, even on a loaded machine; reached only when the writer hangs.
constexpr int kStallMs = 60'000;

struct Writer {
  pid_t pid = -1;
  // Its standard output: end of file once the process is gone.
  FileDescriptor output{-1};
};

Writer spawn_writer(const fs::path& vault, int first_version) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
  std::vector<std::string> args = {FENNOWICK_NOTE_WRITER, vault.string(), std::to_string(kNotes),
                                   std::to_string(first_version), std::to_string(kSaves)};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  Writer writer;
  if (posix_spawn(&writer.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) writer.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  writer.output = FileDescriptor(pipe_ends[0]);
  return writer;
}

// Waits for the writer to begin its save number `save` (counted by the temporary files it
// creates) and kills it then, in the midst of that save. False when it ended or stalled first.
bool kill_during_save(const Writer& writer, int inotify, int save) {
  int begun = 0;
  char buffer[64 * 1024];
  while (true) {
    pollfd watched[2] = {{inotify, POLLIN, 0}, {writer.output.get(), POLLIN, 0}};
    if (::poll(watched, 2, kStallMs) <= 0) return false;
    if (watched[1].revents != 0) return false;
    ssize_t got = ::read(inotify, buffer, sizeof buffer);
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len > 0 && std::string_view(event->name).ends_with(".tmp") && ++begun == save) {
        ::kill(writer.pid, SIGKILL);
        return true;
      }
    }
  }
}

// Forgets the events so far: the saves of the test itself.
void drain(int inotify) {
  char buffer[64 * 1024];
  while (::read(inotify, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

TEST(NoteWriteReliability, KillDuringWritesLeavesWholeNotes) {
  TestVault vault;
  std::vector<int> last(kNotes, 0);
  for (int note = 0; note < kNotes; ++note) vault.write(reliability_note_name(note), reliability_version_text(note, 0));
  FileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(inotify.valid());
  ASSERT_GE(::inotify_add_watch(inotify.get(), vault.root.c_str(), IN_CREATE), 0);

  // The saves the rounds are killed in: the run's first, and notes saved once or more before.
  const int kill_at[] = {1, 12, 37, 90};
  int next_version = kSaves;
  for (std::size_t round = 0; round < std::size(kill_at); ++round) {
    int first = next_version;
    next_version += kSaves;
    drain(inotify.get());
    Writer writer = spawn_writer(vault.root, first);
    ASSERT_GT(writer.pid, 0);
    bool killed = kill_during_save(writer, inotify.get(), kill_at[round]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
    ASSERT_TRUE(killed) << "round " << round << ": the writer ended or stalled before save " << kill_at[round];
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    for (int note = 0; note < kNotes; ++note) {
      auto& seen = last[static_cast<std::size_t>(note)];
      int version = reliability_version_in(note, read_text(vault / reliability_note_name(note)));
      ASSERT_GE(version, seen) << "round " << round << " note " << note << ": not one whole version, or older";
      seen = version;
    }
    // What a killed save leaves behind is a temporary file, never a note, and in nobody's way.
    EXPECT_EQ(notes::count_notes_at(vault.root), static_cast<std::uint64_t>(kNotes));
    int note = kill_at[round] % kNotes;
    std::string text = reliability_version_text(note, next_version - 1);
    auto saved = notes::write_note_sync(vault.app, {vault.id, reliability_note_name(note), text, std::nullopt});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(vault.read(reliability_note_name(note)), text);
    last[static_cast<std::size_t>(note)] = next_version - 1;
  }
}
