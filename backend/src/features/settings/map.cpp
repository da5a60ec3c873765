/*
 * Converts settings between JSON objects and the sorted SettingsMap, and supplies the key helpers
 * around them. Values pass through with_sorted_keys on the way in from an object and again on the
 * way out, so nested keys end up in one order whichever path a value took. Merging and lookup copy
 * values as they stand. The functions share no state.
 */
#include "features/settings/map.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace fennowick_lib::features::settings::map {

using base::json::Json;

// Works recursively: array elements keep their places, scalars come back as they are, and
// {"b":1,"a":{"d":2,"c":3}} becomes {"a":{"c":3,"d":2},"b":1}.
Json with_sorted_keys(const Json& value) {
  if (value.is_array()) {
    Json copy = Json::array();
    for (const auto& element : value) copy.push_back(with_sorted_keys(element));
    return copy;
  }
  if (!value.is_object()) return value;
  std::vector<const Json::object_t::value_type*> members;
  members.reserve(value.size());
  for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
  // Pointers are sorted, so no member is copied just to find its place.
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  Json copy = Json::object();
  auto& target = copy.get_ref<Json::object_t&>();
  // The keys are already unique, so they go straight to the end.
  for (const auto* member : members) target.Container::emplace_back(member->first, with_sorted_keys(member->second));
  return copy;
}

SettingsMap from_object(const Json& object) {
  SettingsMap map;
  // Anything but an object gives an empty map, not an error.
  if (!object.is_object()) return map;
  for (const auto& member : object.items()) map.insert_or_assign(member.key(), with_sorted_keys(member.value()));
  return map;
}

Json to_object(const SettingsMap& map) {
  Json object = Json::object();
  auto& target = object.get_ref<Json::object_t&>();
  for (const auto& [key, value] : map) target.Container::emplace_back(key, with_sorted_keys(value));
  return object;
}

void merge_entries(SettingsMap& map, const SettingsMap& entries) {
  for (const auto& [key, value] : entries) map.insert_or_assign(key, value);
}

Json collect_requested_keys(const SettingsMap& map, const std::vector<std::string>& keys) {
  Json result = Json::object();
  for (const auto& key : keys) {
    auto found = map.find(key);
    // Looking the key up first keeps an unstored key from adding a null member to the result.
    if (found != map.end()) result[key] = found->second;
  }
  return result;
}

std::vector<std::string> object_keys(const base::json::Json& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.items()) keys.push_back(member.key());
  return keys;
}

std::vector<std::string> keys_of(const SettingsMap& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

namespace {

void append_debug_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    // A plain char may be signed, and bytes from 0x80 up would then be negative and count as less
    // than 0x20. The cast lets UTF-8 text through unescaped.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string debug_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    append_debug_string(out, keys[i]);
  }
  out += "]";
  return out;
}

}  // namespace fennowick_lib::features::settings::map
