#pragma once
// A vault in a fresh temporary folder, known to a fake application by its id, with helpers to
// lay out its files.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace fennowick_lib::test_support {

class TestVault {
 public:
  TestVault() {
    std::filesystem::create_directories(root);
    app.set_app_data_dir(tmp / "data");
    app.manage_new<features::workspace::service::RootRegistry>();
    features::workspace::service::register_root(app, id, root);
  }

  // Writes a file below the root, creating its folders.
  void write(std::string_view relative, std::string_view text = "") const {
    std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    write_text(path, text);
  }
  void folder(std::string_view relative) const { std::filesystem::create_directories(root / relative); }
  std::string read(std::string_view relative) const { return read_text(root / relative); }
  bool exists(std::string_view relative) const {
    struct stat status {};
    return ::lstat((root / relative).c_str(), &status) == 0;
  }
  std::filesystem::path operator/(std::string_view relative) const { return root / relative; }

  TempFolder tmp;
  std::filesystem::path root = tmp / "vault";
  std::string id = shared::storage::vault_id_for_path(root.string());
  // Detached watcher threads may hold it after the test.
  FakeApp& app = FakeApp::leaked();
};

}  // namespace fennowick_lib::test_support
