/*
 * Keeps window geometry in a map keyed by label: the constructor fills it once from the store
 * file, get and put work on the map under the mutex, and save writes the map back as indented
 * JSON. A put changes only memory, so it reaches the disk with the next save. Reading is lenient:
 * a bad entry or member is dropped without giving up the others.
 */
#include "platform/window_state.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "base/json/parse.hpp"
#include "base/json/value.hpp"
#include "base/storage/atomic_write.hpp"
#include "base/storage/store_file.hpp"
#include "platform/log.hpp"

namespace fennowick_lib::platform {

using base::json::Json;

namespace {

constexpr std::string_view kWindowStateLog = "fennowick_lib::platform::window_state";

// A member of the wrong type counts as absent: nlohmann's own getters would throw on it.
std::optional<int> entry_integer(const Json& entry, const char* name) {
  auto found = entry.find(name);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) {
    auto number = found->get<std::uint64_t>();
    // Compared as unsigned before the cast: 3000000000 is above 2147483647 and counts as absent,
    // where the cast alone would give a wrong number.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(number);
  }
  auto number = found->get<std::int64_t>();
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(number);
}

bool flag_member(const Json& entry, const char* name) {
  auto found = entry.find(name);
  return found != entry.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

WindowStateStore::WindowStateStore(std::filesystem::path file) : file_(std::move(file)) {
  auto text = base::storage::read_store_file(file_, base::storage::kStoreSizeLimit);
  if (!text) {
    log::warn(kWindowStateLog, "Ignoring the window-state file: {}", text.error());
    return;
  }
  // A read that succeeds without any text leaves the map empty and logs nothing.
  if (!text->has_value()) return;
  auto value = base::json::parse(**text);
  if (!value || !value->is_object()) return;
  for (const auto& [label, entry] : value->items()) {
    if (!entry.is_object()) continue;
    SavedWindowState state;
    state.width = entry_integer(entry, "width").value_or(0);
    state.height = entry_integer(entry, "height").value_or(0);
    state.x = entry_integer(entry, "x");
    state.y = entry_integer(entry, "y");
    state.maximized = flag_member(entry, "maximized");
    state.fullscreen = flag_member(entry, "fullscreen");
    // Both sizes must be positive, so an entry without a height, which reads as 0, is dropped
    // whole, while one without x or y is kept.
    if (state.width > 0 && state.height > 0) states_[label] = state;
  }
}

std::optional<SavedWindowState> WindowStateStore::get(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = states_.find(label);
  if (found == states_.end()) return std::nullopt;
  return found->second;
}

void WindowStateStore::put(const std::string& label, const SavedWindowState& state) {
  std::lock_guard lock(mutex_);
  states_[label] = state;
}

base::Status WindowStateStore::save() const {
  Json document = Json::object();
  {
    // The lock covers only the copy into the document, so get and put do not wait for the file
    // write.
    std::lock_guard lock(mutex_);
    for (const auto& [label, state] : states_) {
      Json entry = {{"width", state.width}, {"height", state.height}};
      if (state.x) entry["x"] = *state.x;
      if (state.y) entry["y"] = *state.y;
      entry["maximized"] = state.maximized;
      entry["fullscreen"] = state.fullscreen;
      document[label] = std::move(entry);
    }
  }
  // The outcome of making the folder is dropped; the caller sees only the status of the write.
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  return base::storage::write_store_file(file_, document.dump(2), base::storage::kStoreSizeLimit);
}

}  // namespace fennowick_lib::platform
