#pragma once
// Moving notes and folders of one vault into one target folder, with one outcome per item.
// Items are validated first, items inside another moved folder are set aside, then the rest
// move one by one. An overwritten entry is moved aside first and only removed once the item
// stands in its place; it comes back when the move fails.

#include <vector>

#include "base/result.hpp"
#include "features/notes/changes.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::service {

base::Result<std::vector<MoveItemResult>> move_items_sync(platform::AppHandle& app, const MoveItemsArgs& args,
                                                          const RenameAt& rename = rename_noreplace_at);

// The command: the worker on the blocking pool.
shared::blocking::Deferred<base::Result<std::vector<MoveItemResult>>> move_items(platform::AppHandle& app,
                                                                                 MoveItemsArgs args);

}  // namespace fennowick_lib::features::notes::service
