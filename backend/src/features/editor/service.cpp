/*
 * Runs each text through the quillgrid converter and keeps only the resulting text, with a
 * deferred form that runs the same function through run_blocking.
 */
#include "features/editor/service.hpp"

#include <utility>

#include "quillgrid/parser.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::editor::service {

std::vector<std::string> convert_unicode_tables_sync(std::vector<std::string> tables) {
  for (std::string& text : tables) {
    text = quillgrid::parser::convert_with_options(text, true, quillgrid::parser::kContinuationLines).text;
  }
  return tables;
}

shared::blocking::Deferred<base::Result<std::vector<std::string>>> convert_unicode_tables(
    std::vector<std::string> tables) {
  // The lambda owns the texts, and is mutable so that they can be moved out.
  return shared::blocking::run_blocking(
      [tables = std::move(tables)]() mutable -> base::Result<std::vector<std::string>> {
        return convert_unicode_tables_sync(std::move(tables));
      });
}

}  // namespace fennowick_lib::features::editor::service
