// The primitives every change of a vault goes through: folders opened without following links,
// renames that replace nothing and roll back.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/storage/file_descriptor.hpp"
#include "features/notes/changes.hpp"
#include "shared/storage/files.hpp"
#include "support/test_vault.hpp"

namespace notes = fennowick_lib::features::notes::service;
namespace fs = std::filesystem;
using fennowick_lib::test_support::TestVault;
using testing::ElementsAre;

TEST(VaultChanges, FoldersAreOpenedWithoutFollowingAnyLink) {
  TestVault vault;
  vault.folder("a/b");
  vault.folder("../outside");
  fs::create_directory_symlink(vault.tmp / "outside", vault / "a" / "swapped");
  auto base = fs::canonical(vault.root);
  EXPECT_TRUE(notes::open_vault_folder(base, base / "a" / "b").ok());
  EXPECT_EQ(notes::open_vault_folder(base, base / "a" / "swapped").error(), "note path contains symlink component");
  EXPECT_EQ(notes::open_vault_folder(base, base / "a" / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(notes::open_vault_folder(base, vault.tmp / "outside").error(), "note path escapes vault");
}

// A rename goes straight from the old name to the new one, so a kill at any moment leaves the
// entry under one of the two; nothing passes through a hidden name.
TEST(VaultChanges, RenamesGoStraightFromTheOldNameToTheNew) {
  TestVault vault;
  vault.write("a.md", "A");
  vault.folder("sub");
  fennowick_lib::base::storage::FileDescriptor dir(::open(vault.root.c_str(), O_PATH | O_DIRECTORY));
  fennowick_lib::base::storage::FileDescriptor sub(::open((vault / "sub").c_str(), O_PATH | O_DIRECTORY));
  std::vector<std::string> steps;
  auto recorded = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
    steps.push_back(from + " -> " + to);
    return notes::rename_noreplace_at(from_dir, from, to_dir, to);
  };
  ASSERT_TRUE(notes::rename_with_temp_name_at(dir.get(), "a.md", sub.get(), "b.md", recorded).ok());
  ASSERT_TRUE(notes::rename_with_temp_name_at(sub.get(), "b.md", sub.get(), "B.md", recorded).ok());
  EXPECT_THAT(steps, ElementsAre("a.md -> b.md", "b.md -> B.md"));
  EXPECT_EQ(vault.read("sub/B.md"), "A");
}

TEST(VaultChanges, RenamesRollBackWhenTheSecondStepFails) {
  TestVault vault;
  vault.write("a.md", "A");
  vault.write("taken.md", "T");
  // The new name already names the same file (as a change of letter case does where case is
  // ignored): the rename goes through a hidden name.
  fs::create_hard_link(vault / "a.md", vault / "b.md");
  fennowick_lib::base::storage::FileDescriptor dir(::open(vault.root.c_str(), O_PATH | O_DIRECTORY));
  int calls = 0;
  // The second step fails once; the rollback goes through.
  auto second_fails = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (++calls == 3) return EIO;
    return notes::rename_noreplace_at(from_dir, from, to_dir, to);
  };
  auto failed = notes::rename_with_temp_name_at(dir.get(), "a.md", dir.get(), "b.md", second_fails);
  EXPECT_EQ(failed.error(), "Input/output error (os error 5)");
  EXPECT_THAT(vault.tmp.names_in(vault.root), ElementsAre("a.md", "b.md", "taken.md"));
  EXPECT_EQ(vault.read("a.md"), "A");

  // Both the second step and the rollback fail: the item stays under its temporary name.
  calls = 0;
  auto both_fail = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (++calls >= 3) return calls == 3 ? EIO : EACCES;
    return notes::rename_noreplace_at(from_dir, from, to_dir, to);
  };
  auto stuck = notes::rename_with_temp_name_at(dir.get(), "a.md", dir.get(), "b.md", both_fail);
  EXPECT_EQ(stuck.error(),
            "rename failed: Input/output error (os error 5); rollback failed: Permission denied (os error 13)");
  auto names = vault.tmp.names_in(vault.root);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_THAT(names[0], testing::MatchesRegex(R"(\.a\.md\.rename\.[0-9]+\.tmp)"));

  // The real rename refuses to replace anything.
  EXPECT_EQ(notes::rename_with_temp_name_at(dir.get(), "taken.md", dir.get(), names[0]).error(),
            "File exists (os error 17)");
  EXPECT_EQ(vault.read("taken.md"), "T");
}

// The same entry under the same name is left as it is; a missing source fails and changes
// nothing.
TEST(VaultChanges, RenamesOfNothingChangeNothing) {
  TestVault vault;
  vault.write("a.md", "A");
  fennowick_lib::base::storage::FileDescriptor dir(::open(vault.root.c_str(), O_PATH | O_DIRECTORY));
  EXPECT_TRUE(notes::rename_with_temp_name_at(dir.get(), "a.md", dir.get(), "a.md").ok());
  EXPECT_EQ(notes::rename_with_temp_name_at(dir.get(), "absent.md", dir.get(), "x.md").error(),
            "No such file or directory (os error 2)");
  EXPECT_THAT(vault.tmp.names_in(vault.root), ElementsAre("a.md"));
  EXPECT_EQ(vault.read("a.md"), "A");
}

// A hidden name already taken, with or without a counter, is never reused.
TEST(VaultChanges, TemporaryNamesSkipTakenOnesWithACounter) {
  TestVault vault;
  auto now = fennowick_lib::shared::storage::now_ms();
  for (std::int64_t t = now; t < now + 3000; ++t) {
    vault.write(".n.md.rename." + std::to_string(t) + ".tmp", "");
    vault.write(".n.md.rename." + std::to_string(t) + ".1.tmp", "");
  }
  fennowick_lib::base::storage::FileDescriptor dir(::open(vault.root.c_str(), O_PATH | O_DIRECTORY));
  std::string free = notes::free_temporary_name(dir.get(), "n.md", "rename");
  EXPECT_FALSE(vault.exists(free)) << free;
  auto parsed = notes::parse_temporary_name(free, "rename");
  ASSERT_TRUE(parsed.has_value()) << free;
  EXPECT_EQ(parsed->name, "n.md");
}
