#pragma once
// Notes inside a vault: turning a vault-relative path into an absolute one that stays inside the
// vault's canonical root for reading, note counts and the values of a note's metadata record.
// Changes, and the stricter path checks of a write, go through `changes.hpp`.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"
#include "shared/storage/asset_scheme.hpp"

namespace fennowick_lib::features::notes::service {

// What is known about one note file. Written compactly, keys in this order; never read back.
struct NoteMeta {
  std::string id;
  std::string path;
  std::string name;
  std::string title;
  std::int64_t mtime_ms = 0;
  std::int64_t size_bytes = 0;

  bool operator==(const NoteMeta&) const = default;
};
FENNOWICK_JSON_RECORD(NoteMeta, id, path, name, title, mtime_ms, size_bytes)

// Path safety. A vault-relative path has "/" between its segments, no leading "/", no leading
// "." segment and no ".." anywhere; the empty text is the vault root.
base::Result<std::filesystem::path> parse_safe_relative_path(std::string_view path);
base::Result<std::filesystem::path> canonical_vault_root(const std::filesystem::path& root);
// For reading and listing: the existing part of the path is resolved through its links, the
// missing rest appended as it is; the result must lie inside the canonical root.
base::Result<std::filesystem::path> safe_vault_abs(const std::filesystem::path& root, std::string_view path);

// Byte-wise: the path equals the ancestor or continues it after a "/".
bool is_descendant_path(std::string_view path, std::string_view ancestor);
// The text before the last "/"; empty when there is none or it is the first character.
std::string parent_folder_path(std::string_view path);

// Note metadata.
std::uint64_t count_notes_at(const std::filesystem::path& folder);
// The first non-blank line of the file's first 8,192 bytes when it reads "# Title", else the stem.
std::string extract_title(const std::filesystem::path& path);
// The same rule over the head of the file already read (only its first 8,192 bytes count).
std::string title_from_head(std::string_view head, const std::filesystem::path& path);
// (modification time in ms, size in bytes), links followed.
base::Result<std::pair<std::int64_t, std::uint64_t>> file_meta(const std::filesystem::path& path);
std::int64_t mtime_ms_of(const struct stat& status);
NoteMeta note_meta(std::string_view relative_path, const std::filesystem::path& absolute_path,
                   const struct stat& status);
// The same record with the title taken from the head of the file already read.
NoteMeta note_meta(std::string_view relative_path, const std::filesystem::path& absolute_path,
                   const struct stat& status, std::string_view head);
base::Result<NoteMeta> build_note_meta(const std::filesystem::path& root, std::string_view relative_path);

// The entry at `absolute` (as `safe_vault_abs` gave it for `root`) opened for reading without
// following any link and without waiting (a FIFO has no writer to wait for).
base::Result<base::storage::FileDescriptor> open_note_for_reading(const std::filesystem::path& root,
                                                                  const std::filesystem::path& absolute);
// The same for the asset scheme: nothing for a refused path, a descriptor that is not valid for
// a file that cannot be opened.
std::optional<shared::storage::OpenedAsset> open_asset_inside(const std::filesystem::path& root,
                                                              std::string_view relative);

}  // namespace fennowick_lib::features::notes::service
