#pragma once
// The small file functions every stored file rests on: the application's own folder, the
// canonical text of a root folder, the root id made from it, and the text form of a relative
// path. Store files are read with `read_store_file` (store_file.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/storage/file_system.hpp"
#include "platform/app_handle.hpp"

namespace fennowick_lib::shared::storage {

// The folder "fennowick" in the application data folder, created with its parents.
base::Result<std::filesystem::path> app_config_folder(const platform::AppHandle& app);
// A file of that folder; the folder exists when this returns, the file is not touched.
base::Result<std::filesystem::path> app_config_file(const platform::AppHandle& app, std::string_view name);
// The per-user application data folder, or "unknown path" when the shell has none.
base::Result<std::filesystem::path> app_data_dir(const platform::AppHandle& app);

// The stale temporaries (`remove_stale_temporaries`) beside the application's store files: in
// the data folder and in its folder "fennowick". Returns the number removed.
std::size_t remove_stale_store_temporaries(const platform::AppHandle& app);

// The same for a vault's own folder ".fennowick" and the folders directly in it, where its
// stores are; the vault's note folders are never looked at.
std::size_t remove_stale_vault_temporaries(const std::filesystem::path& vault_root);

// Creates the folder and every missing parent with the permission bits `mode` (before the umask);
// an existing folder is no error, anything else in the way is.
base::Status create_dir_all(const std::filesystem::path& folder, unsigned mode = 0777);

// The canonical absolute path (every link followed; the path must exist) as text. A path with a
// NUL byte is refused, and so is one whose canonical form is not UTF-8: the notes of such a root
// could not be named in the page.
base::Result<std::string> canonicalize_root(std::string_view path);
// The path as text, refused with "path is not valid UTF-8: …" when it is not UTF-8.
base::Result<std::string> utf8_path_text(const std::filesystem::path& path);

// 64 lowercase hexadecimal digits: the BLAKE3 hash of the text's bytes.
std::string vault_id_for_path(std::string_view path_text);

// The components joined with "/": repeated and trailing separators and inner "." vanish, a
// leading "." and every ".." stay; invalid UTF-8 becomes U+FFFD.
std::string normalize_relative_path(const std::filesystem::path& path);

// Milliseconds since the Unix epoch; 0 before it.
std::int64_t now_ms();
std::int64_t to_unix_ms(std::int64_t seconds, std::int64_t nanoseconds);

// Two paths name the same place when their components are equal: a doubled separator or a "."
// component makes no difference. Compared exactly, case included.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// True when `path` equals `folder` or lies below it, component by component.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& folder);
// The components of `path` after those of `folder`; call after `path_starts_with`.
std::filesystem::path strip_path_prefix(const std::filesystem::path& path, const std::filesystem::path& folder);
// The number of components, the root "/" counting as one.
std::size_t path_depth(const std::filesystem::path& path);

}  // namespace fennowick_lib::shared::storage
