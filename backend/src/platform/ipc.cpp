/*
 * Looks up values in a request's payload and headers, handing back pointers or views into the
 * stored data instead of copies.
 */
#include "platform/ipc.hpp"

#include <strings.h>

namespace fennowick_lib::platform::ipc {

const base::json::Json* payload_member(const Payload& payload, std::string_view key) {
  const auto* value = std::get_if<base::json::Json>(&payload);
  if (value == nullptr || !value->is_object()) return nullptr;
  auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

void Headers::add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

// The first match wins when a name was added twice. The view points into entries_, so a later add
// may invalidate it.
std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return std::string_view(value);
    }
  }
  return std::nullopt;
}

}  // namespace fennowick_lib::platform::ipc
