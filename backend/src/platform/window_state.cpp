#include "platform/window_state.hpp"

#include <fstream>
#include <sstream>

#include "shared/json/parse.hpp"
#include "shared/json/value.hpp"
#include "shared/storage/atomic_write.hpp"

namespace fennowick_lib::platform {

using shared::json::Json;

WindowStateStore::WindowStateStore(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  auto value = shared::json::parse(text.str());
  if (!value || !value->is_object()) return;
  for (const auto& [label, entry] : value->items()) {
    if (!entry.is_object()) continue;
    SavedWindowState state;
    state.width = entry.value("width", 0);
    state.height = entry.value("height", 0);
    if (entry.contains("x") && entry["x"].is_number_integer()) state.x = entry["x"].get<int>();
    if (entry.contains("y") && entry["y"].is_number_integer()) state.y = entry["y"].get<int>();
    state.maximized = entry.value("maximized", false);
    state.fullscreen = entry.value("fullscreen", false);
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

shared::Status WindowStateStore::save() const {
  Json document = Json::object();
  {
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
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  return shared::storage::write_file_atomic(file_, document.dump(2));
}

}  // namespace fennowick_lib::platform
