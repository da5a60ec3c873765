/*
 * Takes image bytes sent with a request and stores them in a vault, answering with the
 * vault-relative path that the note can refer to. The command passes the raw request to its
 * worker, which finds the vault root and the current time; store_image_asset then checks the note,
 * chooses a name and a folder, and writes through an opened descriptor. The JSON reader at the end
 * builds the argument record that steers those choices.
 */
#include "features/notes/image_assets.hpp"

#include <utility>

#include "features/notes/changes.hpp"
#include "features/notes/image_naming.hpp"
#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::notes::service {

namespace storage = shared::storage;
using base::fail;
using base::Result;

namespace {

constexpr std::string_view kNotesImageAssetsLog = "fennowick_lib::features::notes::service";
constexpr std::string_view kDefaultAttachmentFolder = ".assets";

}  // namespace

// Only a single component passes, so "img/2024" is refused. The prefix test is wider than the
// parent folder alone: a name such as "..images" is refused too.
Result<std::string> attachment_folder_path(const std::optional<std::string>& attachment_folder) {
  if (!attachment_folder) return std::string(kDefaultAttachmentFolder);
  const std::string& folder = *attachment_folder;
  if (folder.find('/') != std::string::npos || folder.find('\\') != std::string::npos || folder.starts_with("..") ||
      folder == ".git" || folder == ".fennowick") {
    return fail("invalid attachment folder name");
  }
  return folder;
}

Result<std::string> store_image_asset(const std::filesystem::path& root, const platform::ipc::Bytes& bytes,
                                      const WriteImageAssetArgs& args, std::int64_t now_ms) {
  // The note is checked first, so a request for a note that may not be written fails before a
  // folder is made or a file is stored.
  if (auto note = refuse_unwritable(root, args.note_path); !note) return std::move(note).take_error();
  // A view over the request's own buffer, not a copy; `bytes` must stay alive until the write
  // below is done.
  std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto name = image_naming::image_file_name(args.custom_filename, args.file_name, args.note_path, args.mime_type,
                                            now_ms, content);
  if (!name) return std::move(name).take_error();
  std::string folder;
  // An absent flag counts as false and selects the attachment folder. When it is true,
  // `attachment_folder` is not looked at, so an invalid name there raises no error.
  if (args.store_with_note.value_or(false)) {
    folder = parent_folder_path(args.note_path);
  } else {
    auto attachments = attachment_folder_path(args.attachment_folder);
    if (!attachments) return std::move(attachments).take_error();
    folder = std::move(attachments).value();
  }
  // Used twice, for the proposed name and again for the name actually written, so that both paths
  // are built by the same rule.
  auto relative_of = [&](const std::string& file) {
    return storage::normalize_relative_path(folder.empty() ? std::filesystem::path(file)
                                                           : std::filesystem::path(folder) / file);
  };
  auto entry = writable_entry(root, relative_of(*name), Missing::Create);
  if (!entry) return std::move(entry).take_error();
  // The flag tells the writer whether the user chose the name. A chosen name is used exactly,
  // while a generated one may be given a number.
  auto written =
      image_naming::write_image_file_at(entry->folder.get(), entry->name, args.custom_filename.has_value(), content);
  if (!written) return std::move(written).take_error();
  // Built from `written`, not from `name`, because numbering may have changed it: if "cat-5.png"
  // was stored as "cat-5-1.png", returning the proposed name would point the note at a different
  // file.
  return relative_of(*written);
}

Result<std::string> write_image_asset_sync(platform::AppHandle& app, const platform::ipc::Bytes& bytes,
                                           const WriteImageAssetArgs& args) {
  platform::log::debug(kNotesImageAssetsLog, "Writing image asset vault_id={} note_path={}", args.vault_id,
                       args.note_path);
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  return store_image_asset(*root, bytes, args, storage::now_ms());
}

shared::blocking::Deferred<Result<std::string>> write_image_asset(
    platform::AppHandle& app, shared::ipc::RawRequest<WriteImageAssetArgs> request) {
  // The request owns both the bytes and the arguments, so moving it into the closure keeps them
  // alive until the worker has finished; `app` is only referenced.
  return shared::blocking::run_blocking(
      [&app, request = std::move(request)] { return write_image_asset_sync(app, request.bytes, request.args); });
}

}  // namespace fennowick_lib::features::notes::service

namespace fennowick_lib::base::json {

using features::notes::service::WriteImageAssetArgs;

// Reads the fields one at a time and stops at the first that fails, returning that field's error.
// The vault, the note and the MIME type are required; the other four may be absent.
Result<WriteImageAssetArgs> Reader<WriteImageAssetArgs>::read(const Json& value) {
  auto reader = RecordReader::open(
      value, "WriteImageAssetArgs",
      {"vault_id", "note_path", "mime_type", "file_name", "custom_filename", "attachment_folder", "store_with_note"},
      3);
  if (!reader) return std::move(reader).take_error();
  WriteImageAssetArgs args;
  auto vault_id = reader->required<std::string>("vault_id");
  if (!vault_id) return std::move(vault_id).take_error();
  auto note_path = reader->required<std::string>("note_path");
  if (!note_path) return std::move(note_path).take_error();
  auto mime_type = reader->required<std::string>("mime_type");
  if (!mime_type) return std::move(mime_type).take_error();
  auto file_name = reader->optional<std::string>("file_name");
  if (!file_name) return std::move(file_name).take_error();
  auto custom_filename = reader->optional<std::string>("custom_filename");
  if (!custom_filename) return std::move(custom_filename).take_error();
  auto attachment_folder = reader->optional<std::string>("attachment_folder");
  if (!attachment_folder) return std::move(attachment_folder).take_error();
  auto store_with_note = reader->optional<bool>("store_with_note");
  if (!store_with_note) return std::move(store_with_note).take_error();
  // Filled by position, so the order must match the struct's declaration. Neighbouring fields
  // share types, and swapping two of them, such as `file_name` and `custom_filename`, would still
  // compile.
  return WriteImageAssetArgs{std::move(vault_id).value(),        std::move(note_path).value(),
                             std::move(mime_type).value(),       std::move(file_name).value(),
                             std::move(custom_filename).value(), std::move(attachment_folder).value(),
                             std::move(store_with_note).value()};
}

}  // namespace fennowick_lib::base::json
