#pragma once
// The one refresh after a change to a vault's entries: every command that changes them, and the
// watcher for the changes made outside, says what it touched, and the folder listings and the
// vault's file index it made stale are dropped here.

#include <set>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"

namespace fennowick_lib::features::notes::service {

// What a change touched: the folders whose own listing changed, the folders moved or removed
// with everything below them, and whether the set of the vault's notes may have changed.
struct Touched {
  std::set<std::string> folders;
  std::set<std::string> trees;
  bool notes = true;

  // The folder that holds the entry at the vault-relative `path` (the root for a top entry).
  Touched& entry(std::string_view path);
};

void refresh_after_change(platform::AppHandle& app, std::string_view vault_id, const Touched& touched);

}  // namespace fennowick_lib::features::notes::service
