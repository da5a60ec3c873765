#pragma once
// Pasted images stored inside a vault: the folder they go to (the note's own or the attachment
// folder, a single folder directly under the root), the name they get and the write itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json/read.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "shared/blocking.hpp"
#include "shared/ipc/raw_request.hpp"

namespace fennowick_lib::features::notes::service {

struct WriteImageAssetArgs {
  std::string vault_id;
  std::string note_path;
  std::string mime_type;
  std::optional<std::string> file_name;
  std::optional<std::string> custom_filename;
  std::optional<std::string> attachment_folder;
  std::optional<bool> store_with_note;
};

// Absent means ".assets"; the empty text the vault root. Refused with "invalid attachment folder
// name" when it holds "/" or a backslash, begins with "..", or is ".git" or ".fennowick".
base::Result<std::string> attachment_folder_path(const std::optional<std::string>& attachment_folder);

// Stores the bytes below the vault folder `root` and returns the file's vault-relative path;
// `now_ms` is the time a generated name carries.
base::Result<std::string> store_image_asset(const std::filesystem::path& root, const platform::ipc::Bytes& bytes,
                                            const WriteImageAssetArgs& args, std::int64_t now_ms);

base::Result<std::string> write_image_asset_sync(platform::AppHandle& app, const platform::ipc::Bytes& bytes,
                                                 const WriteImageAssetArgs& args);

// The command: its worker on the blocking pool.
shared::blocking::Deferred<base::Result<std::string>> write_image_asset(
    platform::AppHandle& app, shared::ipc::RawRequest<WriteImageAssetArgs> request);

}  // namespace fennowick_lib::features::notes::service

namespace fennowick_lib::base::json {

template <>
struct Reader<features::notes::service::WriteImageAssetArgs> {
  static Result<features::notes::service::WriteImageAssetArgs> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
