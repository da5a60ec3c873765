#pragma once
// Roots by id: the roots met since start-up (vaults resolved before and the folders of files
// opened by path), the resolver every vault command starts with, the rule by which a single file
// counts as Markdown, and opening a file by path.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "features/workspace/roots.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::workspace::service {

// Entries are added or replaced, never removed; nothing of it is stored.
struct RootRegistry {
  std::mutex mutex;
  std::map<std::string, std::filesystem::path> roots;
};

// Without the state object these do nothing and find nothing.
void register_root(platform::AppHandle& app, const std::string& root_id, const std::filesystem::path& folder);
std::optional<std::filesystem::path> resolve_registered_root(const platform::AppHandle& app, std::string_view root_id);
// Every folder the registry holds, in id order.
std::vector<std::filesystem::path> registered_root_folders(const platform::AppHandle& app);

// The folder of a root id: from the registry, else from the vault registry file (then recorded
// here). Fails with the file's error text or "vault not found"; the folder may no longer exist.
base::Result<std::filesystem::path> vault_path(platform::AppHandle& app, std::string_view root_id);

// md, markdown, mdown, mkd, mdx or txt, ASCII case ignored.
bool is_markdown(const std::filesystem::path& path);

// Validates the path (made absolute against `cwd` when relative), chooses its root, records the
// root here and tells where the file lies below it. "not_found:" + the path when it is missing.
base::Result<roots::OpenedFile> open_file(platform::AppHandle& app, const std::string& path,
                                          const std::optional<std::string>& cwd);

// The command: `open_file` on the blocking pool.
shared::blocking::Deferred<base::Result<roots::OpenedFile>> open_file_path(platform::AppHandle& app,
                                                                           const std::string& path,
                                                                           const std::optional<std::string>& cwd);

}  // namespace fennowick_lib::features::workspace::service
