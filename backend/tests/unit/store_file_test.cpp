// Store files read through the one store reader: never waiting on a FIFO, never reading a
// device or an oversized file, and leaving whatever stands in a store's place as it was.

#include "base/storage/store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "features/settings/service.hpp"
#include "features/vault_settings/service.hpp"
#include "platform/window_state.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace base = fennowick_lib::base;
namespace storage = fennowick_lib::shared::storage;
namespace settings = fennowick_lib::features::settings::service;
namespace vault_settings = fennowick_lib::features::vault_settings::service;
namespace fs = std::filesystem;
using fennowick_lib::base::json::Json;
using fennowick_lib::platform::WindowStateStore;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::read_text;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

namespace {

// Two things that a plain read cannot finish: opening a FIFO for reading waits for a writer, and
// /dev/zero never reaches an end.
enum class Intruder { Fifo, DevZeroLink };

const char* name_of(Intruder intruder) { return intruder == Intruder::Fifo ? "a FIFO" : "a link to /dev/zero"; }

// The path must be free, since mkfifo and create_symlink both fail on an existing entry. A failed
// ASSERT here leaves only this helper, not the test that called it.
void plant(Intruder intruder, const fs::path& path) {
  fs::create_directories(path.parent_path());
  if (intruder == Intruder::Fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

// The intruder is still there, untouched.
void expect_still_there(Intruder intruder, const fs::path& path) {
  // lstat looks at the entry itself. stat would follow the link and report the device behind it.
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
  if (intruder == Intruder::Fifo) {
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << path;
  } else {
    ASSERT_TRUE(S_ISLNK(status.st_mode)) << path;
    EXPECT_EQ(fs::read_symlink(path), "/dev/zero");
  }
}

// Runs `work` and fails when it has not returned within a few seconds. A read stuck on a FIFO
// is then released by opening the FIFO's other end, so a faulty reader fails the test instead
// of hanging it.
template <class Work>
auto within_seconds(const fs::path& fifo, Work work) -> std::invoke_result_t<Work&> {
  // The work runs on its own thread so this one can watch the clock. A future from std::async
  // waits for its thread when destroyed, so returning early on a timeout would still hang.
  auto running = std::async(std::launch::async, std::move(work));
  if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the read waited on " << fifo;
    // A non-blocking open for writing fails as long as nobody has the FIFO open for reading, so it
    // is tried every 50 ms. Opening and closing gives the stuck reader an end of file. The loop
    // goes on because the work may open the FIFO more than once.
    while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
  }
  // Also after a timeout the result is handed back, so the caller's own checks still run. An
  // exception thrown by the work is rethrown here.
  return running.get();
}

// Sparse: no disk is spent on the zeros.
void sparse_file(const fs::path& path, std::uintmax_t size) {
  // The file is created first because resize_file needs an existing one. Growing it leaves a hole
  // that reads as zeros.
  write_text(path, "");
  fs::resize_file(path, size);
}

}  // namespace

TEST(StoreFileReads, TellAMissingFileFromAnEmptyOneAndFollowLinksToRegularFiles) {
  TempFolder folder;
  write_text(folder / "empty", "");
  write_text(folder / "full", "{\"a\":1}");
  fs::create_symlink(folder / "full", folder / "link");

  // The result has two layers: ok() says that nothing went wrong, and the optional inside says
  // whether there was a file. A missing file is no error.
  auto missing = base::storage::read_store_file(folder / "none.json", base::storage::kStoreSizeLimit);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  // A missing parent folder counts as a missing file too, so a store can be read before its folder
  // was ever made.
  auto below_missing = base::storage::read_store_file(folder / "no-folder" / "x.json", base::storage::kStoreSizeLimit);
  ASSERT_TRUE(below_missing.ok());
  EXPECT_FALSE(below_missing->has_value());

  auto empty = base::storage::read_store_file(folder / "empty", base::storage::kStoreSizeLimit);
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->has_value());
  // The first star opens the result, the second the optional. An empty file gives an empty string
  // and not an absent value.
  EXPECT_EQ(**empty, "");
  auto linked = base::storage::read_store_file(folder / "link", base::storage::kStoreSizeLimit);
  ASSERT_TRUE(linked.ok());
  EXPECT_EQ(linked->value(), "{\"a\":1}");
}

TEST(StoreFileReads, RefuseWhatIsNotARegularFileWithoutWaitingAndLeaveItThere) {
  TempFolder folder;
  fs::create_directory(folder / "dir");
  // A folder is refused with the system's own error text, unlike the FIFO and the device below,
  // which get a message with their path.
  auto dir = base::storage::read_store_file(folder / "dir", base::storage::kStoreSizeLimit);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");

  for (Intruder intruder : {Intruder::Fifo, Intruder::DevZeroLink}) {
    SCOPED_TRACE(name_of(intruder));
    auto path = folder / (intruder == Intruder::Fifo ? "fifo.json" : "zero.json");
    plant(intruder, path);
    auto read =
        within_seconds(path, [&] { return base::storage::read_store_file(path, base::storage::kStoreSizeLimit); });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), path.string() + " is not a regular file");
    expect_still_there(intruder, path);
  }

  // The explicit length of 8 keeps the NUL and the "b" after the six bytes of "/tmp/a".
  auto nul = base::storage::read_store_file(std::string("/tmp/a\0b", 8), base::storage::kStoreSizeLimit);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "file name contained an unexpected NUL byte");
}

TEST(StoreFileReads, RefuseAFileAboveItsStoresLimitAndLeaveIt) {
  TempFolder folder;
  auto at_limit = folder / "at-limit.json";
  auto above = folder / "above.json";
  // The limit is inclusive: 1024 bytes pass a limit of 1024, and 1025 are refused.
  sparse_file(at_limit, 1024);
  sparse_file(above, 1025);

  auto fits = base::storage::read_store_file(at_limit, 1024);
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits->value().size(), 1024u);

  auto refused = base::storage::read_store_file(above, 1024);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), above.string() + " is too large to read (1025 bytes, at most 1024)");
  EXPECT_EQ(fs::file_size(above), 1025u);

  // The stores' own limits: a session carries drafts and may be far larger than the others.
  auto big = folder / "big.json";
  // One byte above the general limit is enough to be refused there, while the session limit must
  // still let the same file through.
  sparse_file(big, base::storage::kStoreSizeLimit + 1);
  EXPECT_FALSE(base::storage::read_store_file(big, base::storage::kStoreSizeLimit).ok());
  EXPECT_TRUE(base::storage::read_store_file(big, base::storage::kSessionStoreSizeLimit).ok());
}

// Every store of the program, each with a FIFO and then a link to /dev/zero in its file's place:
// reads and changes fail at once with a clear error, and the intruder stays as it was.
class StoreIntruders : public testing::TestWithParam<Intruder> {
 protected:
  // Registers one vault before anything is planted, so the vault settings tests have an id to look
  // up. The id is derived from the folder's path, as the registry entry needs it.
  void SetUp() override {
    app.set_app_data_dir(tmp / "data");
    fs::create_directories(tmp / "vault");
    auto registry = storage::app_config_file(app, storage::kVaultStoreFile).value();
    storage::Vault vault{storage::vault_id_for_path((tmp / "vault").string()), (tmp / "vault").string(), "vault", 1};
    ASSERT_TRUE(storage::save_store_at(registry, storage::VaultStore{{storage::VaultEntry{vault, 1}}, {}}).ok());
    vault_id = vault.id;
  }

  // The error must name the exact path, so a refusal caused by some other file does not pass.
  void expect_refused(const fs::path& path, const std::string& error) {
    EXPECT_EQ(error, path.string() + " is not a regular file");
    expect_still_there(GetParam(), path);
  }

  // Declared before the app, so the folder is destroyed after the app whose data lies in it.
  TempFolder tmp;
  FakeApp app;
  std::string vault_id;
};

TEST_P(StoreIntruders, TheVaultRegistryIsRefused) {
  auto path = storage::app_config_file(app, storage::kVaultStoreFile).value();
  // SetUp saved a real registry here, and planting needs the path to be free.
  fs::remove(path);
  plant(GetParam(), path);
  auto loaded = within_seconds(path, [&] { return storage::load_store(app); });
  ASSERT_FALSE(loaded.ok());
  expect_refused(path, loaded.error());
}

TEST_P(StoreIntruders, TheGlobalSettingsAreRefusedForReadsAndChanges) {
  auto path = settings::settings_path(app).value();
  plant(GetParam(), path);
  auto loaded = within_seconds(path, [&] { return settings::load_settings(app); });
  ASSERT_FALSE(loaded.ok());
  expect_refused(path, loaded.error());
  settings::SettingsMap entries{{"a", Json(1)}};
  // A change must fail like a read. Writing a fresh file over the path would replace the intruder
  // and lose whatever stood there.
  auto changed = within_seconds(path, [&] { return settings::update_settings(app, entries); });
  ASSERT_FALSE(changed.ok());
  expect_refused(path, changed.error());
}

TEST_P(StoreIntruders, TheVaultSettingsAreRefusedForReadsAndChanges) {
  // The path is found through the vault's id, so this relies on the registry from SetUp still
  // being readable.
  auto path = vault_settings::vault_settings_path(app, vault_id).value();
  plant(GetParam(), path);
  auto loaded = within_seconds(path, [&] { return vault_settings::load_vault_settings(app, vault_id); });
  ASSERT_FALSE(loaded.ok());
  expect_refused(path, loaded.error());
  vault_settings::SettingsMap entries{{"a", Json(1)}};
  auto changed = within_seconds(path, [&] { return vault_settings::update_vault_settings(app, vault_id, entries); });
  ASSERT_FALSE(changed.ok());
  expect_refused(path, changed.error());
}

TEST_P(StoreIntruders, TheWindowStateStartsEmpty) {
  auto path = tmp / "data" / ".window-state.json";
  plant(GetParam(), path);
  // The store is built inside the timed work so that a wait in its constructor is caught. A
  // constructor returns no error, so the test looks for an empty store instead.
  auto store = within_seconds(path, [&] { return std::make_unique<WindowStateStore>(path); });
  EXPECT_FALSE(store->get("main").has_value());
  expect_still_there(GetParam(), path);
}

// The suffixes are spelled out because GoogleTest allows only letters, digits and underscores in
// test names; the text of name_of has spaces and slashes.
INSTANTIATE_TEST_SUITE_P(FifoAndDevZero, StoreIntruders, testing::Values(Intruder::Fifo, Intruder::DevZeroLink),
                         [](const testing::TestParamInfo<Intruder>& info) {
                           return std::string(info.param == Intruder::Fifo ? "Fifo" : "DevZeroLink");
                         });
