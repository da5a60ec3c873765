/*
 * Maps root ids to folders and file paths to a root plus a note path below it, keeping the pairs
 * it has met in the RootRegistry held as app state. A lookup by id tries that map first and falls
 * back to the vault store, recording what it finds so that later calls skip the load. Opening a
 * file resolves the path, checks it, picks its root and registers that root, so the id handed out
 * can be looked up afterwards. The registry's mutex guards each access to the map, and folders
 * leave as copies, so nothing refers into the map once the lock is released.
 */
#include "features/workspace/service.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"
#include "shared/storage/vault_store.hpp"

namespace fennowick_lib::features::workspace::service {

namespace storage = shared::storage;
using base::fail;
using base::Result;

namespace {

constexpr std::string_view kWorkspaceServiceLog = "fennowick_lib::features::workspace::service";

constexpr std::array<std::string_view, 6> kMarkdownExtensions = {"md", "mkd", "mdx", "txt", "mdown", "markdown"};

}  // namespace

void register_root(platform::AppHandle& app, const std::string& root_id, const std::filesystem::path& folder) {
  auto* registry = app.state<RootRegistry>();
  if (registry == nullptr) return;
  std::lock_guard lock(registry->mutex);
  // An id registered before takes the new folder here; a plain insert would keep the old one.
  registry->roots.insert_or_assign(root_id, folder);
}

std::optional<std::filesystem::path> resolve_registered_root(const platform::AppHandle& app, std::string_view root_id) {
  auto* registry = app.state<RootRegistry>();
  if (registry == nullptr) return std::nullopt;
  std::lock_guard lock(registry->mutex);
  auto found = registry->roots.find(std::string(root_id));
  if (found == registry->roots.end()) return std::nullopt;
  return found->second;
}

std::vector<std::filesystem::path> registered_root_folders(const platform::AppHandle& app) {
  std::vector<std::filesystem::path> folders;
  auto* registry = app.state<RootRegistry>();
  if (registry == nullptr) return folders;
  std::lock_guard lock(registry->mutex);
  for (const auto& [id, folder] : registry->roots) folders.push_back(folder);
  return folders;
}

Result<std::filesystem::path> vault_path(platform::AppHandle& app, std::string_view root_id) {
  if (auto known = resolve_registered_root(app, root_id)) return std::move(*known);
  auto store = storage::load_store(app);
  if (!store) return std::move(store).take_error();
  for (const auto& entry : store->vaults) {
    if (entry.vault.id == root_id) {
      std::filesystem::path folder(entry.vault.path);
      // register_root locks the registry itself and its mutex is not recursive, so this call must
      // be made without holding that lock.
      register_root(app, entry.vault.id, folder);
      return folder;
    }
  }
  return fail("vault not found");
}

bool is_markdown(const std::filesystem::path& path) {
  std::string name;
  // Keeps the last component that is neither empty nor ".", so "notes/a.md/" and "notes/a.md/."
  // both yield "a.md".
  for (const auto& element : path) {
    const std::string& text = element.native();
    if (text.empty() || text == ".") continue;
    name = text;
  }
  auto dot = name.rfind('.');
  // ".md" has its only dot at index 0 and counts as a name without an extension, while "a.b.MD"
  // goes on with "MD".
  if (name == ".." || dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  if (!base::text::is_valid_utf8(extension)) return false;
  // Lowercases A to Z by hand, so the result does not depend on the locale and the bytes of
  // multi-byte characters stay as they are.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::find(kMarkdownExtensions.begin(), kMarkdownExtensions.end(), extension) != kMarkdownExtensions.end();
}

Result<roots::OpenedFile> open_file(platform::AppHandle& app, const std::string& path,
                                    const std::optional<std::string>& cwd) {
  std::string full_path = path;
  // With cwd "/a/b", "c.md" becomes "/a/b/c.md". An empty path becomes the cwd itself, which the
  // regular-file check below turns away.
  if (path.empty() || path.front() != '/') {
    if (cwd) full_path = (std::filesystem::path(*cwd) / path).native();
  }
  auto resolved = base::storage::resolve_path(full_path);
  if (!resolved) {
    if (resolved.error().number == ENOENT) return fail("not_found:" + full_path);
    return fail("cannot read " + full_path + ": " + base::storage::path_error_text(resolved.error()));
  }
  // Its root and note path could not be named in the page.
  auto text = storage::utf8_path_text(*resolved);
  if (!text) return fail("cannot read " + full_path + ": " + text.error());
  std::string canonical = std::move(text).value();

  struct stat status {};
  // Runs before a root is chosen, so a directory named "x.md" is refused here although its name
  // would pass as Markdown.
  if (::stat(canonical.c_str(), &status) != 0) return fail(base::storage::io_error_text(errno));
  if (!S_ISREG(status.st_mode)) return fail(canonical + " is not a file");
  if (!is_markdown(canonical)) return fail(canonical + " is not a Markdown file");

  auto root = roots::resolve_root_for_file(app, canonical);
  if (!root) return std::move(root).take_error();
  // Stripping the prefix below only gives a path relative to the root when this holds.
  if (!storage::path_starts_with(canonical, root->root_path)) {
    return fail(canonical + " does not live inside " + root->root_path);
  }
  std::string note_path = storage::normalize_relative_path(storage::strip_path_prefix(canonical, root->root_path));

  register_root(app, root->root_id, std::filesystem::path(root->root_path));
  return roots::OpenedFile{root->root_id, root->root_path, root->kind, std::move(note_path)};
}

shared::blocking::Deferred<Result<roots::OpenedFile>> open_file_path(platform::AppHandle& app, const std::string& path,
                                                                     const std::optional<std::string>& cwd) {
  platform::log::info(kWorkspaceServiceLog, "Opening file path={}", path);
  // The path and cwd are copied because the work may start after the caller's strings are gone;
  // app is held by reference and must outlive it.
  return shared::blocking::run_blocking([&app, path, cwd] { return open_file(app, path, cwd); });
}

}  // namespace fennowick_lib::features::workspace::service
