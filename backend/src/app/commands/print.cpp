#include "app/commands/feature_commands.hpp"
#include "features/print/export.hpp"

namespace fennowick_lib::app {

void add_print_commands(Registry& registry) {
  namespace print = features::print::service;
  // The export prints the calling window's page; both wait on the blocking pool.
  registry.add_async("export_pdf", print::export_pdf, arg<print::PdfExportArgs>("args"), app_handle, calling_window);
  registry.add_async("pdf_paper", print::pdf_paper, app_handle);
}

}  // namespace fennowick_lib::app
