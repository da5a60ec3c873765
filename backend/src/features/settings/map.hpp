#pragma once
// The settings map both stores keep: setting key to any JSON value. The back end knows no key
// names, defaults or value rules; it keeps what the page sends and hands it back unchanged,
// except that the keys of nested objects come back sorted.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace fennowick_lib::features::settings::map {

// Sorted, so the file lists its settings in the same order on every write.
using SettingsMap = std::map<std::string, base::json::Json>;

// The value with the keys of every object inside it in ascending byte order, the order in which
// the store writes and returns them.
base::json::Json with_sorted_keys(const base::json::Json& value);

// The members of a JSON object, their values in stored form.
SettingsMap from_object(const base::json::Json& object);
// The map as one object in the file form: two blanks of indent, no line break after the last
// brace, "{}" when empty.
base::json::Json to_object(const SettingsMap& map);

// Every entry replaces the stored value of its key; null is stored as null; nothing is removed.
void merge_entries(SettingsMap& map, const SettingsMap& entries);

// The stored values of the requested keys, in the order asked; unstored keys are left out and a
// key asked twice gives one member.
base::json::Json collect_requested_keys(const SettingsMap& map, const std::vector<std::string>& keys);

std::vector<std::string> keys_of(const SettingsMap& map);
// The member names of a JSON object, in its order.
std::vector<std::string> object_keys(const base::json::Json& object);

// A key list as the debug lines show it: ["zoom_percent", "font_size"].
std::string debug_list(const std::vector<std::string>& keys);

}  // namespace fennowick_lib::features::settings::map
