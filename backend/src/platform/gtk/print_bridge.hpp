#pragma once
// Printing pages through WebKitGTK's print operation: to GTK's file printer for PDF files, with
// the written file's pages counted by poppler, and through WebKitGTK's own print dialog.

#include <gtk/gtk.h>

#include <mutex>
#include <optional>

#include "platform/gtk/gobject.hpp"
#include "platform/print.hpp"

namespace fennowick_lib::platform::gtk {

class GtkShell;

class GtkPrintBridge final : public PrintBridge {
 public:
  explicit GtkPrintBridge(GtkShell& shell) : shell_(shell) {}

  base::Status start_pdf_print(std::string_view label, const std::filesystem::path& path, double width_pt,
                               double height_pt, PrintDone done) override;
  std::optional<double> paper_width_pt() override;
  base::Status open_print_dialog(std::string_view label) override;
  void prepare_page_count() override;

 private:
  GtkShell& shell_;
  // The paper a print dialog chose last; the locale's default until then. Main thread only.
  GPtr<GtkPageSetup> chosen_setup_;
};

// The pages of a PDF file, or why it cannot be read as one.
base::Result<unsigned> count_pdf_pages(const std::filesystem::path& path);

}  // namespace fennowick_lib::platform::gtk
