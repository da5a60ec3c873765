#pragma once
// The unsaved tabs of the windows of a vault that do not hold its session, kept in the session
// file beside the holder's tabs: one list per window under "window_tabs", keyed by the window's
// own key. A window replaces only its own list. The holder's saves carry every list along except
// those it has taken in as tabs, dropped in the same write that stores them as its own, so a list
// is neither lost between the two nor taken twice. Readers that know only "tabs" ignore the key.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace fennowick_lib::features::vault_session::window_tabs {

inline constexpr std::string_view kWindowTabsKey = "window_tabs";

// The session the holder sent, with the lists of `stored` (the file's session, if any) whose keys
// are not in `taken`; whatever the holder sent under the key itself is not kept.
base::json::Json carry_window_tabs(base::json::Json session, const base::json::Json* stored,
                                   const std::vector<std::string>& taken);
// `stored` (an object, or null for none) with the window's list replaced; an empty list removes
// it, and the key goes with the last list.
base::json::Json with_window_tabs(base::json::Json stored, std::string_view key, base::json::Json tabs);
// The session with only the lists whose window `is_live` says is gone: the ones to take in.
base::json::Json without_live_lists(base::json::Json session, const std::function<bool(std::string_view key)>& is_live);

// Which window wrote each list in this run, and for which vault.
class WindowTabWriters {
 public:
  struct Writer {
    std::string label;
    std::string vault_id;
  };
  void record(const std::string& key, Writer writer);
  void forget(std::string_view key);
  std::optional<Writer> writer(std::string_view key) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Writer, std::less<>> writers_;
};

}  // namespace fennowick_lib::features::vault_session::window_tabs
