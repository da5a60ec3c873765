#include "features/notes/folder_contents.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>

#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/notes/changes.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/walk.hpp"

namespace fennowick_lib::features::notes::service {

namespace walk = shared::walk;
using base::fail;
using base::Result;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kNotesFolderContentsLog = "fennowick_lib::features::notes::service";
constexpr std::uint64_t kProbeLimit = 20'000;

struct CloseContentsListing {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The folded names byte by byte, a prefix first; equal folded names by their exact bytes.
bool listing_order(const FolderEntry& a, const FolderEntry& b) {
  if (a.is_dir != b.is_dir) return a.is_dir;
  auto left = reinterpret_cast<const unsigned char*>(a.name.data());
  auto right = reinterpret_cast<const unsigned char*>(b.name.data());
  std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto x = static_cast<unsigned char>(lower_ascii(static_cast<char>(left[i])));
    auto y = static_cast<unsigned char>(lower_ascii(static_cast<char>(right[i])));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

// A child whose metadata cannot be built through its path: a link that leads out of the vault or
// nowhere, or a name that is not UTF-8. It is listed with what its own entry says.
std::optional<NoteMeta> entry_meta(const std::filesystem::path& absolute, const std::string& relative) {
  struct stat status {};
  if (::lstat(absolute.c_str(), &status) != 0) return std::nullopt;
  // The title would be read through the link, which may lead out of the vault: the stem only.
  return note_meta(relative, absolute, status, std::string_view());
}

enum class PageOutcome { Built, ChildVanished };

// Builds the page from the listing; a child that vanished since the listing was read ends it.
Result<PageOutcome> build_page(const std::filesystem::path& root, const std::filesystem::path& base,
                               const std::filesystem::path& folder, const std::string& folder_path,
                               const std::vector<FolderEntry>& listing, std::uint64_t offset, std::uint64_t limit,
                               FolderContents& page) {
  std::uint64_t total = listing.size();
  std::uint64_t start = std::min(offset, total);
  std::uint64_t reach = limit > std::numeric_limits<std::uint64_t>::max() - start
                            ? std::numeric_limits<std::uint64_t>::max()
                            : start + limit;
  std::uint64_t end = std::min(reach, total);
  page = FolderContents{};
  for (std::uint64_t i = start; i < end; ++i) {
    const FolderEntry& child = listing[i];
    std::string path = folder_path.empty() ? child.name : folder_path + "/" + child.name;
    std::filesystem::path absolute = folder / child.raw_name;
    if (child.is_dir) {
      // Probed from a descriptor reached without following links: a folder swapped for a link
      // counts as empty.
      auto start = open_vault_folder_for_reading(base, absolute);
      MarkdownSubtree probed =
          start ? probe_markdown_subtree_of(std::move(start).value(), absolute) : MarkdownSubtree::Empty;
      page.subfolders.push_back(FolderMeta{path, probed});
      continue;
    }
    if (child.name == child.raw_name) {
      if (auto meta = build_note_meta(root, path)) {
        page.notes.push_back(std::move(meta).value());
        continue;
      }
    }
    auto own = entry_meta(absolute, path);
    if (!own) return PageOutcome::ChildVanished;
    page.notes.push_back(std::move(*own));
  }
  page.total_count = total;
  page.has_more = reach < total;
  return PageOutcome::Built;
}

}  // namespace

Result<std::vector<FolderEntry>> scan_folder_entries(int folder) {
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(base::storage::io_error_text(errno));
  std::unique_ptr<DIR, CloseContentsListing> listing(::fdopendir(fd));
  if (!listing) {
    int error = errno;
    ::close(fd);
    return fail(base::storage::io_error_text(error));
  }
  std::vector<FolderEntry> entries;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(base::storage::io_error_text(errno));
      break;
    }
    std::string_view raw(entry->d_name);
    if (raw == "." || raw == ".." || raw == ".git" || raw == ".fennowick") continue;
    // The page names an entry by its path as text: a name that is not text could not be opened.
    if (!base::text::is_valid_utf8(raw)) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(::dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(base::storage::io_error_text(errno));
      }
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : S_ISLNK(status.st_mode) ? DT_LNK : 0;
    }
    bool is_dir = type == DT_DIR;
    // A FIFO, a socket or a device named like a note is no note.
    if (!is_dir && (type != DT_REG && type != DT_LNK)) continue;
    if (!is_dir && !(raw.size() > 2 && raw.ends_with(".md"))) continue;
    entries.push_back(FolderEntry{std::string(raw), std::string(raw), is_dir});
  }
  std::stable_sort(entries.begin(), entries.end(), listing_order);
  return entries;
}

namespace {

// Gives the probe's walk its rule: the first note ends it, so do `kProbeLimit` entries.
std::function<bool(const walk::WalkEntry&)> probing(MarkdownSubtree& result, std::uint64_t& count) {
  return [&result, &count](const walk::WalkEntry& entry) {
    if (count >= kProbeLimit) {
      result = MarkdownSubtree::HasMarkdown;
      return false;
    }
    ++count;
    if (!entry.is_file()) return true;
    if (walk::is_note_file(entry.path)) {
      result = MarkdownSubtree::HasMarkdown;
      return false;
    }
    result = MarkdownSubtree::NoMarkdown;
    return true;
  };
}

}  // namespace

MarkdownSubtree probe_markdown_subtree(const std::filesystem::path& folder) {
  MarkdownSubtree result = MarkdownSubtree::Empty;
  std::uint64_t count = 0;
  walk::walk_visible_while(folder, probing(result, count));
  return result;
}

MarkdownSubtree probe_markdown_subtree_of(base::storage::FileDescriptor start, const std::filesystem::path& folder) {
  MarkdownSubtree result = MarkdownSubtree::Empty;
  std::uint64_t count = 0;
  walk::walk_visible_from(std::move(start), folder, probing(result, count));
  return result;
}

Result<FolderContents> list_folder_contents_at(FolderCache& cache, const std::filesystem::path& root,
                                               const std::string& vault_id, const std::string& folder_path,
                                               std::uint64_t offset, std::uint64_t limit) {
  auto base = canonical_vault_root(root);
  if (!base) return std::move(base).take_error();
  std::filesystem::path folder = *base;
  if (!folder_path.empty()) {
    auto resolved = safe_vault_abs(root, folder_path);
    if (!resolved) return std::move(resolved).take_error();
    folder = std::move(resolved).value();
  }
  if (!base::storage::is_folder(folder)) return fail("not a directory");
  std::string key = folder_cache_key(vault_id, folder_path);
  // A child removed since the listing was kept makes the listing stale: it is read once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    FolderListing listing;
    if (auto kept = cache.lookup(key)) {
      listing = std::move(*kept);
    } else {
      std::uint64_t read_at = cache.generation();
      // Read through a descriptor opened without following links: a folder swapped for a link
      // after the checks fails the read instead of listing what lies outside.
      auto opened = open_vault_folder(*base, folder);
      if (!opened) return std::move(opened).take_error();
      auto scanned = scan_folder_entries(opened->get());
      if (!scanned) return std::move(scanned).take_error();
      listing = std::make_shared<const std::vector<FolderEntry>>(std::move(scanned).value());
      cache.store(key, listing, read_at);
    }
    FolderContents page;
    auto built = build_page(root, *base, folder, folder_path, *listing, offset, limit, page);
    if (!built) return std::move(built).take_error();
    if (*built == PageOutcome::Built) return page;
    cache.invalidate(key);
  }
  return fail("the folder changed while it was listed");
}

Result<FolderContents> list_folder_contents_sync(platform::AppHandle& app, const std::string& vault_id,
                                                 const std::string& folder_path, std::uint64_t offset,
                                                 std::uint64_t limit) {
  platform::log::debug(kNotesFolderContentsLog, "Listing folder contents vault_id={} folder_path={}", vault_id,
                       folder_path);
  auto root = workspace::service::vault_path(app, vault_id);
  if (!root) return std::move(root).take_error();
  return list_folder_contents_at(folder_cache(), *root, vault_id, folder_path, offset, limit);
}

shared::blocking::Deferred<Result<FolderContents>> list_folder_contents(platform::AppHandle& app, std::string vault_id,
                                                                        std::string folder_path, std::uint64_t offset,
                                                                        std::uint64_t limit) {
  return run_blocking([&app, vault_id = std::move(vault_id), folder_path = std::move(folder_path), offset, limit] {
    return list_folder_contents_sync(app, vault_id, folder_path, offset, limit);
  });
}

}  // namespace fennowick_lib::features::notes::service
