/*
 * Decides at call time whether a window may run a service command and whether a URL lies in a
 * service's scope. Both questions end in matches_pattern, applied to window labels or to URLs.
 * Denials are looked at before permits, and whatever has no matching entry is refused.
 */
#include "platform/permissions.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace fennowick_lib::platform::permissions {

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Iterative glob with backtracking to the last star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for an empty run; its place and the text position are kept for a
      // later retry.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes after it. With
      // "a*c" on "abcc" the star grows to "b", then to "bc", and the final "c" matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool grant_covers(const CommandGrant& grant, std::string_view label, bool local_page) {
  if (grant.local_pages_only && !local_page) return false;
  // A grant without window patterns covers no window.
  return std::any_of(grant.windows.begin(), grant.windows.end(),
                     [&](const std::string& pattern) { return matches_pattern(pattern, label); });
}

bool any_grant_covers(const std::map<std::string, std::vector<CommandGrant>>& grants, std::string_view command,
                      std::string_view label, bool local_page) {
  // The map's default ordering cannot look up a string_view, hence the copy.
  auto found = grants.find(std::string(command));
  if (found == grants.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const CommandGrant& grant) { return grant_covers(grant, label, local_page); });
}

}  // namespace

base::Status check_service_command(const PermissionTable& table, std::string_view command,
                                   std::string_view window_label, bool local_page) {
  bool denied = any_grant_covers(table.denied, command, window_label, local_page);
  if (!denied && any_grant_covers(table.allowed, command, window_label, local_page)) return {};
  return base::fail(fmt::format("{} not allowed for window \"{}\"", command, window_label));
}

bool url_in_scope(const ServiceScope& scope, std::string_view url) {
  auto matches = [&](const ScopeEntry& entry) { return matches_pattern(entry.url, url); };
  // A deny match ends the question; an empty allow list puts no URL in scope.
  if (std::any_of(scope.deny.begin(), scope.deny.end(), matches)) return false;
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches);
}

}  // namespace fennowick_lib::platform::permissions
