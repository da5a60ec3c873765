#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_descriptor.hpp"
#include "features/vault/service.hpp"
#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace base = fennowick_lib::base;
namespace vault = fennowick_lib::features::vault::service;
namespace workspace = fennowick_lib::features::workspace::service;
namespace storage = fennowick_lib::shared::storage;
namespace fs = std::filesystem;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

// The id of a process that has ended.
std::string dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return std::to_string(child);
}

// A process that runs until its record goes: this program again (forked), or
// another program.
struct Running {
  pid_t pid;
  ~Running() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};
Running run_this_program() {
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  return {child};
}
Running run_other_program() {
  pid_t child = ::fork();
  if (child == 0) {
    ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the child is the other program, not the fork of this one.
  std::string comm_path = "/proc/" + std::to_string(child) + "/comm";
  for (int i = 0; i < 2000 && fennowick_lib::test_support::read_text(comm_path) != "sleep\n"; ++i) ::usleep(5000);
  return {child};
}

// A file last changed `minutes` ago.
void write_aged(const fs::path& path, int minutes) {
  write_text(path, "partial");
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= minutes * 60;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// A temporary goes as soon as its writer is gone: the process in its name has ended or is
// another program now, and no writer holds it.
TEST(StaleTemporaries, OnlyOurOwnWhoseWriterIsGoneAreRemoved) {
  TempFolder folder;
  std::string dead = dead_pid();
  std::string self = std::to_string(::getpid());
  Running sibling = run_this_program();
  Running other = run_other_program();
  struct Case {
    std::string name;
    int age_minutes;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"vaults.json." + dead + ".0.tmp", 0, true},  // just cut short
      {".window-state.json." + dead + ".7.tmp", 60 * 24, true},
      {"settings.json." + std::to_string(other.pid) + ".1.tmp", 0, true},      // its pid is another program's now
      {"settings.json." + self + ".2.tmp", 60, false},                         // a process that runs
      {"settings.json." + std::to_string(sibling.pid) + ".3.tmp", 60, false},  // another of ours that runs
      {"held.md." + dead + ".8.tmp", 60, false},  // a writer holds it (its pid is of another machine)
      {"notes.tmp", 60, false},                   // not our name pattern
      {"vaults.json." + dead + ".tmp", 60, false},
      {"vaults.json.x" + dead + ".0.tmp", 60, false},
      {"vaults.json." + dead + ".0.tmp.bak", 60, false},
      {"vaults.json." + dead + ".0.TMP", 60, false},
      {"." + dead + ".0.tmp", 60, false},
  };
  for (const auto& c : cases) write_aged(folder / c.name, c.age_minutes);
  base::storage::FileDescriptor writer(::open((folder / ("held.md." + dead + ".8.tmp")).c_str(), O_WRONLY | O_CLOEXEC));
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(writer.get(), F_OFD_SETLK, &lock), 0);
  fs::create_directory(folder / ("folder." + dead + ".4.tmp"));
  fs::create_symlink(folder / "notes.tmp", folder / ("link." + dead + ".5.tmp"));
  fs::create_directory(folder / "below");
  write_aged(folder / "below" / ("vaults.json." + dead + ".6.tmp"), 60);

  EXPECT_EQ(base::storage::remove_stale_temporaries(folder.path()), 3u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(folder / ("folder." + dead + ".4.tmp")));
  EXPECT_TRUE(fs::is_symlink(folder / ("link." + dead + ".5.tmp")));
  EXPECT_TRUE(fs::exists(folder / "below" / ("vaults.json." + dead + ".6.tmp"))) << "folders below are left alone";
  EXPECT_EQ(base::storage::remove_stale_temporaries(folder / "missing"), 0u);
}

TEST(StaleTemporaries, AreNamedTheWayAtomicWritesNameTheirTemporaries) {
  auto name = base::storage::temporary_sibling("/data/vaults.json").filename().string();
  EXPECT_EQ(base::storage::temporary_sibling_pid(name), ::getpid()) << name;
  EXPECT_EQ(base::storage::temporary_sibling_pid("vaults.json"), std::nullopt);
}

// Opening a vault clears its own folder and the folders in it, and the note folders below it
// (".git" and links left alone), of what interrupted writes left; never a folder that the
// vault's own folder links to. An entry that an interrupted rename left under its hidden name
// is put back where its own name is free.
TEST(StaleTemporaries, GoFromAVaultsOwnFolderWhenItOpens) {
  TempFolder tmp;
  FakeApp app;
  app.set_app_data_dir(tmp / "data");
  app.manage_new<workspace::RootRegistry>();
  std::string dead = dead_pid();
  auto stale = [&](const std::string& name) { return name + "." + dead + ".0.tmp"; };
  fs::path notes = tmp / "Notes";
  fs::create_directories(notes / ".fennowick" / "sessions");
  fs::create_directories(notes / "sub");
  fs::create_directories(notes / ".git");
  write_aged(notes / ".fennowick" / stale("settings.json"), 30);
  write_aged(notes / ".fennowick" / "sessions" / stale("latest.json"), 30);
  write_aged(notes / stale("a.md"), 30);
  write_aged(notes / "sub" / stale("b.md"), 30);
  write_aged(notes / "sub" / stale("just-cut.md"), 0);
  write_aged(notes / ".git" / stale("index"), 30);
  write_text(notes / "sub" / "draft.md.tmp", "a user's own file");
  // Renames cut short: one whose name is free again, one whose name was taken since, one of
  // this very moment (its second step may still be on its way).
  std::string old_ms = std::to_string(storage::now_ms() - 60'000);
  std::string now_ms = std::to_string(storage::now_ms());
  write_text(notes / "sub" / (".m24-b.md.rename." + old_ms + ".tmp"), "hidden text");
  write_text(notes / "sub" / (".taken.md.rename." + old_ms + ".1.tmp"), "aside");
  write_text(notes / "sub" / "taken.md", "taken");
  write_text(notes / "sub" / (".fresh.md.rename." + now_ms + ".tmp"), "moving");
  // An overwriting move cut short after it set the replaced note aside.
  write_text(notes / "sub" / (".replaced-one.md.replaced." + old_ms + ".tmp"), "replaced text");
  fs::create_directories(notes / (".aside-folder.rename." + old_ms + ".tmp"));
  fs::path other = tmp / "Other";
  fs::create_directories(tmp / "elsewhere");
  fs::create_directories(other);
  write_aged(tmp / "elsewhere" / stale("settings.json"), 30);
  fs::create_directory_symlink(tmp / "elsewhere", other / ".fennowick");
  fs::create_directory_symlink(tmp / "elsewhere", notes / "linked");

  auto opened = vault::open_vault_sync(app, notes.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_THAT(TempFolder::names_in(notes / ".fennowick"), ElementsAre("sessions"));
  EXPECT_THAT(TempFolder::names_in(notes / ".fennowick" / "sessions"), ElementsAre());
  EXPECT_THAT(TempFolder::names_in(notes), UnorderedElementsAre(".fennowick", ".git", "aside-folder", "linked", "sub"));
  EXPECT_THAT(
      TempFolder::names_in(notes / "sub"),
      UnorderedElementsAre("draft.md.tmp", "m24-b.md", "replaced-one.md", ".taken.md.rename." + old_ms + ".1.tmp",
                           "taken.md", ".fresh.md.rename." + now_ms + ".tmp"));
  EXPECT_EQ(fennowick_lib::test_support::read_text(notes / "sub" / "m24-b.md"), "hidden text");
  EXPECT_EQ(fennowick_lib::test_support::read_text(notes / "sub" / "taken.md"), "taken");
  EXPECT_THAT(TempFolder::names_in(notes / ".git"), ElementsAre(stale("index")));
  EXPECT_THAT(TempFolder::names_in(tmp / "elsewhere"), ElementsAre(stale("settings.json")));

  ASSERT_TRUE(vault::open_vault_sync(app, other.string()).ok());
  EXPECT_THAT(TempFolder::names_in(tmp / "elsewhere"), ElementsAre(stale("settings.json")));

  // Opening by id, once the writes of the first open were interrupted again.
  write_aged(notes / ".fennowick" / stale("settings.json"), 30);
  ASSERT_TRUE(vault::open_vault_by_id_sync(app, opened->id).ok());
  EXPECT_THAT(TempFolder::names_in(notes / ".fennowick"), ElementsAre("sessions"));
}
