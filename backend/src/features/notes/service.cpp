/*
 * Maps vault-relative paths to absolute ones under the vault's canonical root and builds the
 * metadata record of a note. A path is first checked as text, then resolved against the disk by
 * safe_vault_abs, and only then opened by open_note_for_reading. build_note_meta runs that whole
 * chain, then takes size, time and title from the one open descriptor. Titles come from a bounded
 * head of the file and fall back to the file's stem, so a record can be built for an entry with no
 * readable text. No state is kept between calls.
 */
#include "features/notes/service.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/storage/file_descriptor.hpp"
#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/notes/changes.hpp"
#include "shared/storage/files.hpp"
#include "shared/walk.hpp"

namespace fennowick_lib::features::notes::service {

namespace storage = shared::storage;
using base::fail;
using base::Result;
using base::Status;
using base::json::Json;

namespace {

// Limits both the stack buffers that read a file's head and the text title_from_head looks at, so
// a title is the same whichever route supplied the bytes.
constexpr std::size_t kTitleProbeBytes = 8192;

// Each segment must be relative: `/=` with an absolute path would throw away `base` and leave only
// the segment.
std::filesystem::path join_segments(std::filesystem::path base, const std::vector<std::string>& segments) {
  for (const auto& segment : segments) base /= segment;
  return base;
}

// The last component that names something, as the title's fallback sees it.
std::string last_name(const std::filesystem::path& path) {
  std::string name;
  for (const auto& element : path) {
    const std::string& text = element.native();
    // A trailing slash yields an empty last element, so "a/b/" still gives "b". A path with no
    // naming component gives empty text.
    if (text.empty() || text == "." || text == "/") continue;
    name = text;
  }
  return name;
}

// Cuts at the last dot: "a.b.md" gives "a.b". A dot in first place is part of the name, so ".md"
// stays ".md". The cut is made on the raw bytes, and the conversion afterwards makes the result
// valid UTF-8.
std::string file_stem(const std::filesystem::path& path) {
  std::string name = last_name(path);
  if (name == "..") return name;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return base::text::to_utf8_lossy(name);
  return base::text::to_utf8_lossy(name.substr(0, dot));
}

// Unicode White_Space, the set a trim removes.
bool is_title_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the character that starts at `i` of valid UTF-8, giving its length.
char32_t decode_title_char(std::string_view text, std::size_t i, std::size_t& length) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and pass the
  // ASCII test below. The index is not checked against the size, so a truncated character must not
  // get here.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
  }
  // For example E2 80 83 gives 0x2000 | 0 | 3 = 0x2003, which is_title_space counts as white
  // space.
  if (lead < 0xF0) {
    length = 3;
    return static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
  }
  length = 4;
  return static_cast<char32_t>(((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                               (byte(3) & 0x3F));
}

// Works by whole characters from both ends, since a space may take up to three bytes. The result
// is a view into `text`, so the caller must keep that storage alive. All-blank text gives an empty
// view.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 1;
    if (!is_title_space(decode_title_char(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The length is needed only by the decoder here; `start` already marks where the text would be
    // cut.
    std::size_t length = 1;
    if (!is_title_space(decode_title_char(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

// Judges the text alone, without touching the disk. Empty segments and a "." after the first
// segment are accepted, as in "a//b" or "a/./b", while ".." is refused wherever it stands.
Result<std::filesystem::path> parse_safe_relative_path(std::string_view path) {
  if (!path.empty() && path.front() == '/') return fail("note path must be relative");
  if (base::storage::has_nul(path)) return fail(std::string(base::storage::kNulInPath));
  std::size_t start = 0;
  bool first = true;
  // `start` may equal the size after a trailing slash; that last empty segment is still examined,
  // then the loop leaves through the break.
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == ".." || (first && segment == ".")) return fail("note path contains invalid segments");
    first = false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::filesystem::path(path);
}

Result<std::filesystem::path> canonical_vault_root(const std::filesystem::path& root) {
  auto resolved = base::storage::resolve_path(root);
  if (!resolved) return fail(base::storage::path_error_text(resolved.error()));
  return std::move(resolved).value();
}

// Climbs from the wanted path to the nearest ancestor that exists, resolves that one, then puts
// the missing names back. With base /v, path "a/b/c.md" and only /v/a on disk, `missing` becomes
// c.md, b and the result is /v/a/b/c.md. The target itself therefore need not exist.
Result<std::filesystem::path> safe_vault_abs(const std::filesystem::path& root, std::string_view path) {
  auto relative = parse_safe_relative_path(path);
  if (!relative) return std::move(relative).take_error();
  auto base = canonical_vault_root(root);
  if (!base) return std::move(base).take_error();
  std::filesystem::path cursor = join_segments(*base, relative_segments(path));
  std::vector<std::filesystem::path> missing;
  while (!base::storage::path_exists(cursor)) {
    std::filesystem::path parent = cursor.parent_path();
    // The filesystem root is its own parent, so without this test the climb could go on forever.
    if (parent == cursor || parent.empty()) return fail("note path escapes vault");
    missing.push_back(cursor.filename());
    cursor = std::move(parent);
  }
  auto real = base::storage::resolve_path(cursor);
  if (!real) return fail(base::storage::path_error_text(real.error()));
  // The text check cannot see links: a folder link inside the vault may lead outside it, and that
  // shows only once the path is resolved.
  if (!storage::path_starts_with(*real, *base)) return fail("note path escapes vault");
  std::filesystem::path resolved = *real;
  // Names were collected from the deepest upwards, so they are appended in reverse.
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) resolved /= *part;
  if (!storage::path_starts_with(resolved, *base)) return fail("note path escapes vault");
  return resolved;
}

// The "/" test keeps "notes2/a" from counting as inside "notes". An empty ancestor gives false, so
// the vault root is not treated as an ancestor here.
bool is_descendant_path(std::string_view path, std::string_view ancestor) {
  if (ancestor.empty()) return false;
  if (path == ancestor) return true;
  return path.size() > ancestor.size() && path.starts_with(ancestor) && path[ancestor.size()] == '/';
}

// Purely textual: "a/b.md" gives "a", while "a/b/" gives "a/b" because the trailing slash is the
// last one.
std::string parent_folder_path(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "";
  return std::string(path.substr(0, slash));
}

std::uint64_t count_notes_at(const std::filesystem::path& folder) {
  std::uint64_t count = 0;
  shared::walk::walk_visible(folder, [&count](const shared::walk::WalkEntry& entry) {
    if (shared::walk::markdown_files(entry)) ++count;
  });
  return count;
}

// Failure to open, failure to read and an empty file all lead to the stem, so callers have no
// error to handle. The inner block closes the descriptor before the text is examined.
std::string extract_title(const std::filesystem::path& path) {
  ssize_t got = 0;
  char buffer[kTitleProbeBytes];
  {
    // Not waiting to open: a FIFO named like a note has no writer to wait for.
    base::storage::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) return file_stem(path);
    got = ::read(file.get(), buffer, sizeof buffer);
  }
  if (got <= 0) return file_stem(path);
  return title_from_head(std::string_view(buffer, static_cast<std::size_t>(got)), path);
}

std::string title_from_head(std::string_view bytes, const std::filesystem::path& path) {
  // The byte limit may split a character at the end. The lossy conversion makes the text valid
  // again, which decode_title_char relies on.
  std::string text = base::text::to_utf8_lossy(bytes.substr(0, kTitleProbeBytes));
  std::string_view rest = text;
  while (true) {
    auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) {
      // "  # Plan " is trimmed to "# Plan" and gives "Plan". "## Plan" does not match, and a bare
      // "# " has already been trimmed to "#", so both end with the stem.
      if (trimmed.starts_with("# ")) {
        std::string_view title = trim_white_space(trimmed.substr(2));
        if (!title.empty()) return std::string(title);
      }
      // The first non-blank line decides; a heading further down is not looked for.
      break;
    }
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return file_stem(path);
}

std::int64_t mtime_ms_of(const struct stat& status) {
  return storage::to_unix_ms(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

Result<std::pair<std::int64_t, std::uint64_t>> file_meta(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return fail(base::storage::io_error_text(errno));
  return std::pair<std::int64_t, std::uint64_t>(mtime_ms_of(status), static_cast<std::uint64_t>(status.st_size));
}

namespace {

// Fills everything but the title, which the two note_meta overloads add. `id` and `path` hold the
// same text. The name of "a/Plan.md" is "Plan"; the suffix match is case-sensitive, so "Plan.MD"
// keeps its ending.
NoteMeta note_meta_without_title(std::string_view relative_path, const struct stat& status) {
  NoteMeta meta;
  meta.mtime_ms = mtime_ms_of(status);
  meta.size_bytes = static_cast<std::int64_t>(status.st_size);
  meta.id = std::string(relative_path);
  meta.path = std::string(relative_path);
  auto slash = relative_path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  if (name.ends_with(".md")) name.remove_suffix(3);
  meta.name = std::string(name);
  return meta;
}

}  // namespace

NoteMeta note_meta(std::string_view relative_path, const std::filesystem::path& absolute_path,
                   const struct stat& status) {
  NoteMeta meta = note_meta_without_title(relative_path, status);
  meta.title = extract_title(absolute_path);
  return meta;
}

NoteMeta note_meta(std::string_view relative_path, const std::filesystem::path& absolute_path,
                   const struct stat& status, std::string_view head) {
  NoteMeta meta = note_meta_without_title(relative_path, status);
  meta.title = title_from_head(head, absolute_path);
  return meta;
}

Result<base::storage::FileDescriptor> open_note_for_reading(const std::filesystem::path& root,
                                                            const std::filesystem::path& absolute) {
  // safe_vault_abs returns paths under the canonical root, so the root is resolved here too before
  // the two are used together.
  auto base = canonical_vault_root(root);
  if (!base) return std::move(base).take_error();
  return open_vault_entry(*base, absolute, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

std::optional<storage::OpenedAsset> open_asset_inside(const std::filesystem::path& root, std::string_view relative) {
  auto absolute = safe_vault_abs(root, relative);
  if (!absolute) return std::nullopt;
  // The open must come before the return below, which moves the path out of `absolute`.
  auto file = open_note_for_reading(root, *absolute);
  return storage::OpenedAsset{std::move(absolute).value(),
                              file ? std::move(file).value() : base::storage::FileDescriptor(-1)};
}

Result<NoteMeta> build_note_meta(const std::filesystem::path& root, std::string_view relative_path) {
  auto absolute = safe_vault_abs(root, relative_path);
  if (!absolute) return std::move(absolute).take_error();
  auto file = open_note_for_reading(root, *absolute);
  // The refusal is recognised by its text, so this branch depends on open_vault_entry reporting
  // EACCES in the wording of io_error_text.
  if (!file && file.error() == base::storage::io_error_text(EACCES)) {
    // A note the user may not read still has its record, titled by its name.
    auto base = canonical_vault_root(root);
    if (!base) return std::move(base).take_error();
    // O_PATH needs no read permission on the file itself. Such a descriptor answers fstat but not
    // pread, so the read below fails and the title comes from the name.
    file = open_vault_entry(*base, *absolute, O_PATH);
  }
  if (!file) return std::move(file).take_error();
  struct stat status {};
  if (::fstat(file->get(), &status) != 0) return fail(base::storage::io_error_text(errno));
  char head[kTitleProbeBytes];
  // Only regular files are read; a folder or FIFO gets -1 and so an empty head, which makes
  // note_meta use the stem.
  ssize_t got = S_ISREG(status.st_mode) ? ::pread(file->get(), head, sizeof head, 0) : -1;
  return note_meta(relative_path, *absolute, status,
                   std::string_view(head, got > 0 ? static_cast<std::size_t>(got) : 0));
}

}  // namespace fennowick_lib::features::notes::service
