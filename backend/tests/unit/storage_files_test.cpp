/*
 * Pins the storage helpers to exact results: ids, path text, temporary names, atomic writes,
 * resolved paths, the data folder and times. Expected values come from outside the code where
 * possible: ids are compared with the output of the b3sum program, modes with the process's umask,
 * error texts with the system's errno wording. Tests that need files build them in a temporary
 * folder of their own. The ticket test depends on a counter shared by the process, so nothing may
 * take a ticket between its first two calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_system.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace base = fennowick_lib::base;
namespace storage = fennowick_lib::shared::storage;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;

namespace {

// What Debian's reference tool prints for the same bytes.
std::string b3sum_of(const std::string& text) {
  // The text goes through a file, so its quotes, spaces and other bytes never become part of the
  // shell command; only the folder's path does.
  TempFolder folder;
  write_text(folder / "input", text);
  // Errors are merged into the output, so when the tool is absent the shell's message shows up in
  // the failed comparison instead of an empty string.
  std::string command = "b3sum --no-names '" + (folder / "input").string() + "' 2>&1";
  FILE* tool = ::popen(command.c_str(), "r");
  if (tool == nullptr) return "popen failed";
  std::string output;
  char buffer[256];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, tool)) output.append(buffer, got);
  ::pclose(tool);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. When stat
// fails the struct stays zeroed and the result is 0.
mode_t permission_bits(const std::filesystem::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

}  // namespace

TEST(StorageRootIds, EqualTheReferenceToolsHashOfTheCanonicalText) {
  // The empty text is a case too: it must hash like an empty file and not be refused.
  const std::string texts[] = {"/home/ann/Notes", "/home/ann/Notes/", "/", "/srv/Über ✓ notes", ""};
  for (const auto& text : texts) {
    std::string id = storage::vault_id_for_path(text);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(id, b3sum_of(text)) << text;
  }
  // The id belongs to the text and not to the folder it names, so a trailing slash gives another
  // id. Callers must settle on one spelling first.
  EXPECT_NE(storage::vault_id_for_path("/home/ann/Notes"), storage::vault_id_for_path("/home/ann/Notes/"));
}

TEST(StorageRelativePaths, NormaliseToSlashSeparatedText) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Doubled slashes, inner "." components and a trailing slash go, while a leading "./" and any
  // ".." stay. A backslash is an ordinary character of a name, and the byte FF, which is not
  // UTF-8, becomes U+FFFD.
  const Case cases[] = {
      {"a//b/./c/", "a/b/c"},
      {"./a", "./a"},
      {"a/../b", "a/../b"},
      {"", ""},
      {"n.md", "n.md"},
      {"a\\b.md", "a\\b.md"},
      {"x/\xFF.md", "x/\xEF\xBF\xBD.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::normalize_relative_path(c.path), c.expected) << c.path;
}

TEST(StoragePathComparisons, AreByComponentAndCaseSensitive) {
  EXPECT_TRUE(storage::path_starts_with("/a/b/n.md", "/a"));
  EXPECT_TRUE(storage::path_starts_with("/a/b/n.md", "/a/b/"));
  EXPECT_TRUE(storage::path_starts_with("/a", "/a"));
  // "/ab" begins with the characters of "/a", but its first component differs, so a plain text
  // prefix check would be wrong here.
  EXPECT_FALSE(storage::path_starts_with("/ab/n.md", "/a"));
  EXPECT_FALSE(storage::path_starts_with("/A/n.md", "/a"));
  EXPECT_TRUE(storage::same_path("/a//b/./c", "/a/b/c/"));
  EXPECT_FALSE(storage::same_path("/a/b", "/a/B"));
  // The root counts as a component of its own: "/", "Users", "ann" and "Notes" make 4.
  EXPECT_EQ(storage::path_depth("/"), 1u);
  EXPECT_EQ(storage::path_depth("/Users/ann/Notes"), 4u);
}

TEST(StorageTemporarySiblings, TakeConsecutiveTicketsWhateverTheTarget) {
  auto first = base::storage::temporary_sibling("/data/app/vaults.json");
  auto second = base::storage::temporary_sibling("/elsewhere/settings.json");
  std::string pid = std::to_string(::getpid());
  std::string first_name = first.filename().string();
  ASSERT_EQ(first_name.rfind("vaults.json." + pid + ".", 0), 0u) << first_name;
  // stoull stops at the first character that is not a digit, so a rest of "12.tmp" gives ticket
  // 12.
  std::uint64_t ticket = std::stoull(first_name.substr(("vaults.json." + pid + ".").size()));
  EXPECT_EQ(first, std::filesystem::path("/data/app/vaults.json." + pid + "." + std::to_string(ticket) + ".tmp"));
  // The ticket goes up by one although folder and file name differ, so one counter serves all
  // targets.
  EXPECT_EQ(second,
            std::filesystem::path("/elsewhere/settings.json." + pid + "." + std::to_string(ticket + 1) + ".tmp"));
  // A path that ends in a slash has an empty file name, so the temporary's name starts with the
  // dot before the process id.
  auto folder_only = base::storage::temporary_sibling("/data/app/");
  EXPECT_EQ(folder_only.parent_path(), "/data/app");
  EXPECT_EQ(folder_only.filename().string().rfind("." + pid + ".", 0), 0u) << folder_only;
}

TEST(StorageAtomicWrite, AReplacedFileHasTheModeOfANewFile) {
  TempFolder folder;
  auto target = folder / "settings.json";
  write_text(target, "old");
  ::chmod(target.c_str(), 0600);
  // The umask can only be read by setting it, so it is set to 0 and put back at once. It belongs
  // to the whole process: a file created in between would get too wide a mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_TRUE(base::storage::write_file_atomic(target, "new").ok());
  EXPECT_EQ(read_text(target), "new");
  // The old 0600 is not carried over. With a umask of 022 the replaced file ends up as 0644.
  EXPECT_EQ(permission_bits(target), 0666 & ~mask);
}

TEST(StorageCanonicalRoots, FollowLinksAndRefuseWhatNoPageCouldName) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "real" / "sub");
  std::filesystem::create_directory_symlink(folder / "real", folder / "link");
  // The link is followed before ".." is applied: link/sub is real/sub, whose parent is real.
  // Dropping "sub/.." from the text would have left "link".
  EXPECT_EQ(storage::canonicalize_root((folder / "link" / "sub" / "..").string()).value(), (folder / "real").string());
  auto missing = storage::canonicalize_root((folder / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The length of 6 is given because the literal would otherwise end at its NUL: four bytes of
  // "/tmp", the NUL and "x".
  auto with_nul = storage::canonicalize_root(std::string("/tmp\0x", 6));
  ASSERT_FALSE(with_nul.ok());
  EXPECT_EQ(with_nul.error(), "file name contained an unexpected NUL byte");
  // E9 alone is not UTF-8, yet Linux accepts it in a file name. The folder therefore exists, and
  // the refusal is about its name only; the message shows the byte as U+FFFD.
  std::filesystem::create_directory(folder / "caf\xE9");
  auto latin1 = storage::canonicalize_root((folder / "caf\xE9").string());
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error(), "path is not valid UTF-8: " + (folder / "caf\xEF\xBF\xBD").string());
}

// A path with a NUL byte must never be taken for the shorter path before the byte, which the
// system calls would name.
TEST(StoragePathPrimitives, ResolveAndTellKindsWithLinksFollowed) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "real" / "sub");
  write_text(folder / "real" / "note.md", "text");
  std::filesystem::create_directory_symlink(folder / "real", folder / "link");
  std::filesystem::create_symlink(folder / "real" / "note.md", folder / "note-link.md");
  std::filesystem::create_symlink(folder / "gone", folder / "dangling");
  std::string real = (folder / "real").string();
  struct Case {
    std::string path;
    std::string resolved;  // empty: refused
    int error;
    bool folder;
    bool exists;
  };
  // The last row adds five bytes, the NUL and "/sub", and expects error number 0, because no
  // system call reported the failure. The dangling link counts as absent since links are followed
  // to their target.
  const Case cases[] = {
      {real, real, 0, true, true},
      {(folder / "link" / "sub" / "..").string(), real, 0, true, true},
      {(folder / "note-link.md").string(), real + "/note.md", 0, false, true},
      {(folder / "dangling").string(), "", ENOENT, false, false},
      {(folder / "missing" / "x").string(), "", ENOENT, false, false},
      {real + "/note.md/x", "", ENOTDIR, false, false},
      {real + std::string("\0/sub", 5), "", 0, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    auto resolved = base::storage::resolve_path(row.path);
    if (row.resolved.empty()) {
      ASSERT_FALSE(resolved.ok());
      EXPECT_EQ(resolved.error().number, row.error);
    } else {
      ASSERT_TRUE(resolved.ok());
      EXPECT_EQ(resolved->string(), row.resolved);
    }
    EXPECT_EQ(base::storage::is_folder(row.path), row.folder);
    EXPECT_EQ(base::storage::path_exists(row.path), row.exists);
  }
  // A default PathError has number 0, which stands for the NUL case; other numbers are read as
  // errno values.
  EXPECT_EQ(base::storage::path_error_text(base::storage::PathError{}), "file name contained an unexpected NUL byte");
  EXPECT_EQ(base::storage::path_error_text(base::storage::PathError{ENOENT}), "No such file or directory (os error 2)");
}

TEST(StorageAppConfig, CreatesTheProgramsFolderOnceAndKnowsWhenThereIsNone) {
  TempFolder folder;
  FakeApp app;
  app.set_app_data_dir(folder / "data");
  auto first = storage::app_config_file(app, "vaults.json");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, folder / "data" / "fennowick" / "vaults.json");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "data" / "fennowick"));
  // Only the folder is made. The file stays absent, so a caller can still tell that nothing was
  // stored yet.
  EXPECT_FALSE(std::filesystem::exists(*first));
  EXPECT_EQ(storage::app_config_file(app, "vaults.json").value(), *first);

  // With a file in the data folder's place the program's folder cannot be created under it, and
  // the system's error comes back as text.
  write_text(folder / "blocked", "a file where the data folder should be");
  app.set_app_data_dir(folder / "blocked");
  auto blocked = storage::app_config_file(app, "vaults.json");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");

  FakeApp no_data;
  EXPECT_EQ(storage::app_config_file(no_data, "vaults.json").error(), "unknown path");
}

TEST(StorageTimes, CountFromTheEpochAndNeverBeforeIt) {
  // 1 s is 1000 ms and 999,999,999 ns is cut to 999 ms, not rounded up, which gives 1999.
  EXPECT_EQ(storage::to_unix_ms(1, 999'999'999), 1999);
  EXPECT_EQ(storage::to_unix_ms(-5, 0), 0);
  // A full 1,000,000,000 ns is outside the valid range of 0 to 999,999,999. The result is 0, not a
  // carry to 6000.
  EXPECT_EQ(storage::to_unix_ms(5, 1'000'000'000), 0);
  // The bound lies in the year 2020, so a clock value in seconds, about a thousand times smaller,
  // would fail.
  EXPECT_GT(storage::now_ms(), 1'600'000'000'000);
}
