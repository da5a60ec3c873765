/*
 * Edits the per-window tab lists inside a session object and remembers which window wrote each
 * list. The free functions take the session by value and return the changed one; they touch no
 * file or lock, so the caller must keep its read, edit and write together. `WindowTabWriters`
 * guards its map with its own mutex, because loads ask it without the session lock.
 */
#include "features/vault_session/window_tabs.hpp"

#include <algorithm>
#include <utility>

namespace fennowick_lib::features::vault_session::window_tabs {

using base::json::Json;

namespace {

const std::string kKey(kWindowTabsKey);

}  // namespace

Json carry_window_tabs(Json session, const Json* stored, const std::vector<std::string>& taken) {
  session.erase(kKey);
  if (stored == nullptr || !stored->is_object()) return session;
  auto lists = stored->find(kKey);
  if (lists == stored->end() || !lists->is_object()) return session;
  Json kept = Json::object();
  for (const auto& [key, tabs] : lists->items()) {
    // With stored lists "a" and "b" and "a" taken, only "b" is kept; a taken key that is not
    // stored has no effect.
    if (std::find(taken.begin(), taken.end(), key) == taken.end()) kept[key] = tabs;
  }
  if (!kept.empty()) session[kKey] = std::move(kept);
  return session;
}

Json with_window_tabs(Json stored, std::string_view key, Json tabs) {
  if (!stored.is_object()) stored = Json::object();
  // A value under the key that is not an object counts as no lists.
  Json lists = stored.contains(kKey) && stored[kKey].is_object() ? std::move(stored[kKey]) : Json::object();
  if (tabs.is_array() && !tabs.empty()) {
    lists[std::string(key)] = std::move(tabs);
  } else {
    lists.erase(std::string(key));
  }
  if (lists.empty()) {
    stored.erase(kKey);
  } else {
    stored[kKey] = std::move(lists);
  }
  return stored;
}

Json without_live_lists(Json session, const std::function<bool(std::string_view key)>& is_live) {
  if (!session.is_object() || !session.contains(kKey) || !session[kKey].is_object()) return session;
  Json left = Json::object();
  for (auto& [key, tabs] : session[kKey].items()) {
    // Moving the tabs out of the old object is fine, since that object is replaced or erased
    // below.
    if (!is_live(key)) left[key] = std::move(tabs);
  }
  if (left.empty()) {
    session.erase(kKey);
  } else {
    session[kKey] = std::move(left);
  }
  return session;
}

void WindowTabWriters::record(const std::string& key, Writer writer) {
  std::lock_guard lock(mutex_);
  // The latest writer of a key replaces the earlier one, vault included.
  writers_.insert_or_assign(key, std::move(writer));
}

void WindowTabWriters::forget(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto found = writers_.find(key); found != writers_.end()) writers_.erase(found);
}

std::optional<WindowTabWriters::Writer> WindowTabWriters::writer(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = writers_.find(key);
  if (found == writers_.end()) return std::nullopt;
  // Returned as a copy, so it stays valid after the lock is released.
  return found->second;
}

}  // namespace fennowick_lib::features::vault_session::window_tabs
