#pragma once
// The editor's back-end commands: converting pasted box-drawing tables to Markdown tables.

#include <string>
#include <vector>

#include "base/result.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::editor::service {

// Each text with its drawn tables rewritten as GFM tables (header from the first row, rows
// continued by lines with a blank first cell), in the given order; warnings are dropped.
std::vector<std::string> convert_unicode_tables_sync(std::vector<std::string> tables);

// The command: the conversion on the blocking pool.
shared::blocking::Deferred<base::Result<std::vector<std::string>>> convert_unicode_tables(
    std::vector<std::string> tables);

}  // namespace fennowick_lib::features::editor::service
