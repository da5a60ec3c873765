/*
 * Runs the update install against real archives and real minisign signatures in a temporary
 * folder. Each test starts with an old program in bin and offers it an archive, either straight to
 * the unpacking step or through the signature and version checks that come before it. A refusal
 * must leave the old program as it was, with no temporary file beside it; a success must swap the
 * content and keep the mode. Tests of the whole updater use a local address and fail before any
 * download starts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/semantic_version.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/service.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_folder.hpp"
#include "support/update_archive.hpp"

namespace install = fennowick_lib::platform::updater::install;
namespace minisign = fennowick_lib::platform::updater::minisign;
namespace service = fennowick_lib::platform::updater::service;
using fennowick_lib::test_support::ArchiveEntry;
using fennowick_lib::test_support::base64;
using fennowick_lib::test_support::MinisignKey;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_archive;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::string kNewProgram = "#!/bin/sh\necho the new program\n";

// A failed stat is recorded as a test failure and gives 0, since the struct starts zeroed.
unsigned file_mode(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The program's folder, holding the installed program (mode 0751) and the downloaded archive in
// a folder of its own.
// A trusted comment as the release step writes it.
const std::string kSignedFor070 = "timestamp:1750000000\tfile:update.tar.gz\tversion:0.7.0";

// GoogleTest builds a new fixture for each test, so no test sees a program that another one
// replaced. The archive has its own folder so that a listing of bin shows only what the install
// leaves there.
class UpdateInstall : public testing::Test {
 protected:
  UpdateInstall() {
    std::filesystem::create_directories(folder_ / "bin");
    std::filesystem::create_directories(folder_ / "download");
    target_ = folder_ / "bin" / "fennowick";
    write_text(target_, "the old program");
    ::chmod(target_.c_str(), 0751);
    archive_ = folder_ / "download" / "update.tar.gz";
  }

  // Checks content, mode and folder listing together, because a failed install could spoil each of
  // them alone: a half-written program, a reset mode or a forgotten staging file.
  void expect_untouched() const {
    EXPECT_EQ(read_text(target_), "the old program");
    EXPECT_EQ(file_mode(target_), 0751u);
    EXPECT_THAT(TempFolder::names_in(folder_ / "bin"), ElementsAre("fennowick")) << "no temporary file stays";
  }

  TempFolder folder_;
  std::filesystem::path target_;
  std::filesystem::path archive_;
};

TEST_F(UpdateInstall, ReplacesTheProgramWithTheArchivesExecutableKeepingItsMode) {
  // The executable stands between other entries and is written as "./fennowick", so the search has
  // to pass over the first entry and treat both spellings as the same name.
  write_archive(archive_, {{"README", "notes"}, {"./fennowick", kNewProgram, std::nullopt, 0644}, {"LICENSE", "x"}});
  auto installed = install::replace_from_archive(archive_, target_);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_text(target_), kNewProgram);
  // 0751 is neither the archive's 0644 nor a usual default, so the mode can only have come from
  // the program that was replaced.
  EXPECT_EQ(file_mode(target_), 0751u) << "the installed file's mode, not the archive's";
  EXPECT_THAT(TempFolder::names_in(folder_ / "bin"), ElementsAre("fennowick"));
}

TEST_F(UpdateInstall, KeepsTheProgramOnEveryArchiveItCannotUse) {
  struct Case {
    std::string name;
    std::vector<ArchiveEntry> entries;
    bool gzip;
    std::string error;
  };
  // Each row breaks one rule: exactly one entry named fennowick at the top level, a regular file,
  // not empty, inside a gzip'd tar. "fennowick" and "./fennowick" count as two of the same. The
  // third field of the link's entry is its target.
  const std::vector<Case> cases = {
      {"no executable", {{"README", "notes"}}, true, "holds no fennowick executable"},
      {"executable in a folder", {{"bin/fennowick", kNewProgram}}, true, "holds no fennowick executable"},
      {"two executables", {{"fennowick", kNewProgram}, {"./fennowick", kNewProgram}}, true, "more than one fennowick"},
      {"symbolic link", {{"fennowick", "", std::string("/bin/sh")}}, true, "not a regular file"},
      {"empty executable", {{"fennowick", ""}}, true, "fennowick is empty"},
      {"plain tar", {{"fennowick", kNewProgram}}, false, "not gzip'd"},
  };
  // The program is not written anew between rows; every refusal has to leave it ready for the next
  // one.
  for (const auto& c : cases) {
    write_archive(archive_, c.entries, c.gzip);
    auto installed = install::replace_from_archive(archive_, target_);
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_THAT(installed.error(), HasSubstr("Could not install the update: ")) << c.name;
    EXPECT_THAT(installed.error(), HasSubstr(c.error)) << c.name;
    expect_untouched();
  }

  write_text(archive_, "this is no archive at all");
  auto garbage = install::replace_from_archive(archive_, target_);
  ASSERT_FALSE(garbage.ok());
  EXPECT_THAT(garbage.error(), HasSubstr("Could not install the update"));
  expect_untouched();

  // A download cut short.
  write_archive(archive_, {{"fennowick", std::string(300000, 'x')}});
  // Half of the file still begins with a valid gzip header but lacks the end of the data and the
  // checksum after it, so the damage shows only while unpacking.
  std::filesystem::resize_file(archive_, std::filesystem::file_size(archive_) / 2);
  auto truncated = install::replace_from_archive(archive_, target_);
  ASSERT_FALSE(truncated.ok());
  EXPECT_THAT(truncated.error(), HasSubstr("the update archive is damaged"));
  expect_untouched();
}

TEST_F(UpdateInstall, PlacesOnlyAnArchiveWhoseSignatureHolds) {
  MinisignKey key(folder_.path(), "release");
  MinisignKey other(folder_.path(), "other");
  auto trusted = minisign::parse_public_key(key.public_key()).value();
  write_archive(archive_, {{"fennowick", kNewProgram}});

  // This signature is right for these bytes and this version, so the key is the only thing left to
  // refuse.
  auto foreign =
      service::place_update(archive_, base64(other.sign(archive_, false, kSignedFor070)), trusted, target_, "0.7.0");
  ASSERT_FALSE(foreign.ok());
  EXPECT_THAT(foreign.error(), HasSubstr("not with the key this build trusts"));
  expect_untouched();

  // Signed before the archive is rewritten on the next line, so the signature belongs to the
  // earlier bytes.
  std::string signature = base64(key.sign(archive_, false, kSignedFor070));
  write_archive(archive_, {{"fennowick", kNewProgram + "# and something else\n"}});
  auto tampered = service::place_update(archive_, signature, trusted, target_, "0.7.0");
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error(), "The update's signature does not match the downloaded file");
  expect_untouched();

  auto malformed = service::place_update(archive_, "@@@", trusted, target_, "0.7.0");
  ASSERT_FALSE(malformed.ok());
  expect_untouched();

  // Puts the signed content back after the tampered one. The second argument of sign is true here,
  // and the next test places archives signed with false, so both kinds are accepted.
  write_archive(archive_, {{"fennowick", kNewProgram}});
  auto placed =
      service::place_update(archive_, base64(key.sign(archive_, true, kSignedFor070)), trusted, target_, "0.7.0");
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_EQ(read_text(target_), kNewProgram);
  EXPECT_EQ(file_mode(target_), 0751u);
}

TEST_F(UpdateInstall, PlacesOnlyAnArchiveSignedForTheOfferedVersion) {
  // Real signatures of the right key over the right file: only the version they name differs.
  MinisignKey key(folder_.path(), "release");
  auto trusted = minisign::parse_public_key(key.public_key()).value();
  write_archive(archive_, {{"fennowick", kNewProgram}});
  struct Case {
    std::string comment;
    std::string error;
  };
  // The comment is split at tabs, and a field counts only when it begins with "version:". In the
  // row with a space, the version is part of the timestamp field and is not found. Versions are
  // compared whole, so 0.7 is not taken for 0.7.0.
  const std::vector<Case> cases = {
      {"timestamp:1750000000\tfile:update.tar.gz\tversion:0.6.9",
       "The update's signature is for version 0.6.9, not for the offered version 0.7.0"},
      {"version:0.7.1", "The update's signature is for version 0.7.1, not for the offered version 0.7.0"},
      {"version:0.7", "The update's signature is for version 0.7, not for the offered version 0.7.0"},
      {"timestamp:1750000000\tfile:update.tar.gz",
       "The update's signature names no version: its trusted comment must say \"version:0.7.0\""},
      {"timestamp:1750000000 version:0.7.0",
       "The update's signature names no version: its trusted comment must say \"version:0.7.0\""},
  };
  for (const auto& c : cases) {
    auto placed =
        service::place_update(archive_, base64(key.sign(archive_, false, c.comment)), trusted, target_, "0.7.0");
    ASSERT_FALSE(placed.ok()) << c.comment;
    EXPECT_EQ(placed.error(), c.error) << c.comment;
    expect_untouched();
  }
  // The version field may stand alone or between others; its position does not matter.
  for (const std::string comment : {"version:0.7.0", "file:update.tar.gz\tversion:0.7.0\ttimestamp:1750000000"}) {
    // The round before has installed the new program, so without this reset the second round would
    // pass even if nothing was placed.
    write_text(target_, "the old program");
    auto placed =
        service::place_update(archive_, base64(key.sign(archive_, false, comment)), trusted, target_, "0.7.0");
    EXPECT_TRUE(placed.ok()) << comment << ": " << placed.error();
    EXPECT_EQ(read_text(target_), kNewProgram) << comment;
  }
}

TEST_F(UpdateInstall, ALocationThatCannotBeWrittenFailsBeforeAnythingIsDownloaded) {
  // The staging file is made in the target's own folder, so a missing folder shows up here, before
  // there is anything to install.
  auto missing = install::StagingFile::create(folder_ / "gone" / "fennowick");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Cannot install the update into " + (folder_ / "gone").string() +
                                 ": No such file or directory (os error 2)");

  // The whole install stops there too: the endpoint below is never asked.
  MinisignKey key(folder_.path(), "release");
  service::Updater updater(service::Options{std::nullopt, folder_ / "gone" / "fennowick"});
  auto configured =
      updater.configure({{"endpoints", {"https://127.0.0.1:9/fennowick/latest.json"}}, {"pubkey", key.public_key()}},
                        fennowick_lib::platform::semantic_version::parse("0.6.2").value());
  ASSERT_TRUE(configured.ok()) << configured.error();
  // The signature names the offered version and comes from the right key, so only the location can
  // stop the install. It covers a small other file, which is no obstacle as the archive is never
  // fetched to be compared.
  write_text(folder_ / "signed", "x");
  service::Update update{"0.7.0",
                         std::nullopt,
                         "2025-06-01",
                         {"https://127.0.0.1:9/u.tar.gz", base64(key.sign(folder_ / "signed", false, kSignedFor070))},
                         {}};
  bool started = false;
  service::Progress progress;
  // The flag turns true once the download reports its start, so it must still be false after the
  // failure.
  progress.started = [&](std::optional<std::uint64_t>) { started = true; };
  auto installed = updater.download_and_install(update, progress);
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error(), HasSubstr("Cannot install the update into " + (folder_ / "gone").string()));
  EXPECT_FALSE(started);
  expect_untouched();
}

TEST_F(UpdateInstall, ASignatureForAnotherVersionFailsBeforeAnythingIsDownloaded) {
  MinisignKey key(folder_.path(), "release");
  // This target can be written, unlike in the test before, so the refusal has to come from the
  // version.
  service::Updater updater(service::Options{std::nullopt, target_});
  auto configured =
      updater.configure({{"endpoints", {"https://127.0.0.1:9/fennowick/latest.json"}}, {"pubkey", key.public_key()}},
                        fennowick_lib::platform::semantic_version::parse("0.6.2").value());
  ASSERT_TRUE(configured.ok()) << configured.error();
  write_text(folder_ / "signed", "x");
  // A genuine signature of the older release 0.6.9, offered as 0.7.0.
  std::string older = base64(key.sign(folder_ / "signed", false, "timestamp:1740000000\tversion:0.6.9"));
  service::Update update{"0.7.0", std::nullopt, "2025-06-01", {"https://127.0.0.1:9/u.tar.gz", older}, {}};
  bool started = false;
  service::Progress progress;
  progress.started = [&](std::optional<std::uint64_t>) { started = true; };
  auto installed = updater.download_and_install(update, progress);
  ASSERT_FALSE(installed.ok());
  // The version is read from the signature's trusted comment, which needs no archive. That is why
  // the mismatch is known before the download.
  EXPECT_EQ(installed.error(), "The update's signature is for version 0.6.9, not for the offered version 0.7.0");
  EXPECT_FALSE(started);
  expect_untouched();
}

TEST_F(UpdateInstall, AReadOnlyFolderIsReportedAsSuch) {
  // Root passes the permission check on folders, so the error below would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::chmod((folder_ / "bin").c_str(), 0555);
  // The result is only stored here and checked after the folder is writable again. A failed ASSERT
  // returns at once and would otherwise leave a folder whose content cannot be removed.
  auto read_only = install::StagingFile::create(target_);
  ::chmod((folder_ / "bin").c_str(), 0755);
  ASSERT_FALSE(read_only.ok());
  EXPECT_THAT(read_only.error(), HasSubstr("Permission denied"));
  expect_untouched();
}

TEST_F(UpdateInstall, AStagingFileIsRemovedUnlessItWasPlaced) {
  {
    // The inner block ends the staging file's life without placing it, so its destructor has to
    // delete the file before the check after the block.
    auto staged = install::StagingFile::create(target_);
    ASSERT_TRUE(staged.ok()) << staged.error();
    EXPECT_EQ(staged->path().parent_path(), target_.parent_path());
    // The two names are the program and the staging file. This proves that a file was really there
    // to be removed.
    EXPECT_EQ(TempFolder::names_in(folder_ / "bin").size(), 2u);
  }
  expect_untouched();
}

}  // namespace
