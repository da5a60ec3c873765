#pragma once
// The fixed description the shell builds an application from: identity, the windows opened at
// start-up, the content security policy, the embedded front end, the default window icon, the
// package information and the permission table of the shell's own service commands.

#include "base/json/value.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.hpp"

namespace fennowick_lib::platform {

// The front end's files, served through the application scheme.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file's bytes, or nothing when the key (such as "/index.html") is absent or unreadable.
  virtual std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const = 0;
  // The CSP hash sources of the scripts that a page with this key may run.
  virtual std::vector<std::string> script_hashes(std::string_view key) const = 0;
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::string frontend_dist;
  std::string dev_url;
  std::vector<std::string> icons;
  // Service settings by service name ("updater": {"endpoints": [...], "pubkey": "..."}).
  base::json::Json plugins = base::json::Json::object();
};

struct Icon {
  unsigned width = 0;
  unsigned height = 0;
  std::span<const std::uint8_t> rgba;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;
  std::string build;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// One grant of a service command: the windows (label patterns, "*" wildcards) it is open to.
struct CommandGrant {
  bool local_pages_only = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct ScopeEntry {
  std::string url;
};

struct ServiceScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// The resolved table the shell consults for every "plugin:" command.
struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::string, ServiceScope> service_scopes;
  bool app_commands_checked = false;
};

struct Context {
  ApplicationConfig config;
  std::shared_ptr<const AssetSource> assets;
  Icon default_icon;
  PackageInfo package;
  PermissionTable permissions;
};

}  // namespace fennowick_lib::platform
