/*
 * Finds and creates the application's folders, clears stale temporaries out of the store folders,
 * and turns paths into the text, ids and component lists that stored files rely on. The folder
 * functions build on one another, from data folder to config folder to file, and hand the first
 * error up. A root goes through `canonicalize_root` before `vault_id_for_path`, because the hash
 * sees bytes, not places. The path comparisons share one splitter, `components`, and work on the
 * text alone without touching the disk.
 */
#include "shared/storage/files.hpp"

#include <blake3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_descriptor.hpp"
#include "base/storage/folder_chain.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"

namespace fennowick_lib::shared::storage {

namespace {

// The components that make a difference to the place a path names.
std::vector<std::string> components(const std::filesystem::path& path) {
  // A trailing separator shows up as an empty element and is dropped, as is an inner ".", so
  // "/a//./b/" gives "/", "a", "b". A leading "." is kept, so "./a" and "a" give different lists.
  std::vector<std::string> parts;
  bool first = true;
  for (const auto& element : path) {
    const std::string& text = element.native();
    bool leading = first;
    first = false;
    if (text.empty()) continue;
    if (text == "." && !leading) continue;
    parts.push_back(text);
  }
  return parts;
}

}  // namespace

base::Result<std::filesystem::path> app_data_dir(const platform::AppHandle& app) {
  auto folder = app.app_data_dir();
  if (folder.empty()) return base::fail("unknown path");
  return folder;
}

base::Result<std::filesystem::path> app_config_folder(const platform::AppHandle& app) {
  auto data = app_data_dir(app);
  if (!data) return std::move(data).take_error();
  std::filesystem::path folder = *data / "fennowick";
  // Runs on each call, not just at startup, so the folder is made again if it was deleted
  // meanwhile.
  if (auto created = create_dir_all(folder); !created) return std::move(created).take_error();
  return folder;
}

base::Result<std::filesystem::path> app_config_file(const platform::AppHandle& app, std::string_view name) {
  auto folder = app_config_folder(app);
  if (!folder) return std::move(folder).take_error();
  return *folder / name;
}

std::size_t remove_stale_store_temporaries(const platform::AppHandle& app) {
  // Asks for the data folder rather than `app_config_folder`, so that a cleanup creates no folder.
  auto data = app_data_dir(app);
  if (!data) return 0;
  return base::storage::remove_stale_temporaries(*data) + base::storage::remove_stale_temporaries(*data / "fennowick");
}

std::size_t remove_stale_vault_temporaries(const std::filesystem::path& vault_root) {
  std::filesystem::path own = vault_root / ".fennowick";
  std::size_t removed = base::storage::remove_stale_temporaries(own);
  // A ".fennowick" that is a symbolic link or not a folder fails to open here, and only the count
  // so far is returned.
  base::storage::FileDescriptor folder(::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return removed;
  std::vector<base::storage::ListedName> names;
  base::storage::list_folder(folder.get(), names);
  for (const auto& entry : names) {
    struct stat status {};
    // The type is read without following links, so a link to a folder elsewhere is skipped and the
    // cleanup does not wander out through it.
    if (::fstatat(folder.get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) {
      continue;
    }
    removed += base::storage::remove_stale_temporaries(own / entry.name);
  }
  return removed;
}

base::Status create_dir_all(const std::filesystem::path& folder, unsigned mode) {
  if (folder.empty()) return {};
  // `c_str()` ends at the first NUL, so without this check `mkdir` would create a shorter path
  // than the one asked for.
  if (base::storage::has_nul(folder.native())) return base::fail(std::string(base::storage::kNulInPath));
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  // Kept at once, since `is_folder` may overwrite `errno`. Only ENOENT points to a missing parent;
  // with any other error the path is fine if a folder already stands there.
  int error = errno;
  if (error != ENOENT) {
    if (base::storage::is_folder(folder)) return {};
    return base::fail(base::storage::io_error_text(error));
  }
  std::filesystem::path parent = folder.parent_path();
  // Ends the recursion: a relative single name has an empty parent, and "/" is its own parent.
  if (parent.empty() || parent == folder) return base::fail("failed to create whole tree");
  if (auto made = create_dir_all(parent, mode); !made) return made;
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  error = errno;
  // The folder can have appeared since the first try: another process made it, or the path was
  // "a/b/", whose parent "a/b" the recursion has just created.
  if (base::storage::is_folder(folder)) return {};
  return base::fail(base::storage::io_error_text(error));
}

base::Result<std::string> canonicalize_root(std::string_view path) {
  auto resolved = base::storage::resolve_path(std::string(path));
  if (!resolved) return base::fail(base::storage::path_error_text(resolved.error()));
  // Checked after resolving, because a link with a plain name can lead to a folder whose name is
  // not UTF-8.
  return utf8_path_text(*resolved);
}

base::Result<std::string> utf8_path_text(const std::filesystem::path& path) {
  if (!base::text::is_valid_utf8(path.native()))
    return base::fail("path is not valid UTF-8: " + base::text::to_utf8_lossy(path.native()));
  return path.native();
}

// Two spellings of one folder give two ids, so the text must already be canonical.
std::string vault_id_for_path(std::string_view path_text) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, path_text.data(), path_text.size());
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
  static constexpr char digits[] = "0123456789abcdef";
  std::string id;
  id.reserve(2 * BLAKE3_OUT_LEN);
  for (std::uint8_t byte : digest) {
    // High half first: the byte 0xA7 becomes "a7".
    id.push_back(digits[byte >> 4]);
    id.push_back(digits[byte & 0x0F]);
  }
  return id;
}

std::string normalize_relative_path(const std::filesystem::path& path) {
  std::string joined;
  for (const auto& part : components(path)) {
    // Dropping the root makes "/a/b" and "a/b" both come out as "a/b"; the result never starts
    // with a separator.
    if (part == "/") continue;
    if (!joined.empty()) joined += '/';
    joined += base::text::to_utf8_lossy(part);
  }
  return joined;
}

std::int64_t to_unix_ms(std::int64_t seconds, std::int64_t nanoseconds) {
  // Rejects a nanosecond part outside one second. Whole milliseconds are cut, not rounded: 1 s and
  // 999,999,999 ns give 1999.
  if (seconds < 0 || nanoseconds < 0 || nanoseconds >= 1'000'000'000) return 0;
  return seconds * 1000 + nanoseconds / 1'000'000;
}

// Follows the wall clock, so a later call can return a smaller number after the clock is set back.
std::int64_t now_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  return components(a) == components(b);
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto whole = components(path);
  auto prefix = components(folder);
  if (prefix.size() > whole.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Whole components are compared, so "/notes-old" is not below "/notes" although its text
    // begins the same. An empty `folder` is a prefix of any path.
    if (whole[i] != prefix[i]) return false;
  }
  return true;
}

std::filesystem::path strip_path_prefix(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto whole = components(path);
  // Only the count of `folder` is used, not its names: "/a/b/c" after "/a" skips two and leaves
  // "b/c". Equal paths leave an empty path.
  std::size_t skip = std::min(components(folder).size(), whole.size());
  std::filesystem::path rest;
  for (std::size_t i = skip; i < whole.size(); ++i) rest /= whole[i];
  return rest;
}

std::size_t path_depth(const std::filesystem::path& path) { return components(path).size(); }

}  // namespace fennowick_lib::shared::storage
