/*
 * Writes a window's web view to a PDF through GTK's file printer, counts the pages of the result
 * with poppler, and runs the print dialog. A PDF print is asynchronous: the start call only sets
 * it going, and the signal handlers later pass the page count or the failure to the caller's
 * callback. The paper accepted in the dialog is kept and decides the width reported afterwards,
 * while a PDF print takes its sheet size from its caller. Poppler is loaded once per process,
 * ahead of time on a thread or else by the first count.
 */
#include "platform/gtk/print_bridge.hpp"

#include <poppler.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

#include "platform/gtk/shell.hpp"
#include "platform/loaded_library.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

// GTK's file printer is known by its translated name only.
const char* file_printer_name() { return g_dgettext("gtk30", "Print to File"); }

// State of one running PDF print, allocated by start_pdf_print and shared by both signal handlers
// as a raw pointer. It holds a reference to the operation, so it must live until the "finished"
// emission is over.
struct PdfPrint {
  std::filesystem::path path;
  PrintDone done;
  std::optional<std::string> failure;
  GPtr<WebKitPrintOperation> operation;
};

// Only records the reason, and the first one wins. WebKitGTK emits "finished" after "failed", so
// on_print_finished does the reporting and the cleanup.
void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* print = static_cast<PdfPrint*>(data);
  if (!print->failure) print->failure = error != nullptr ? error->message : "the print failed";
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  auto* print = static_cast<PdfPrint*>(data);
  // An empty callback marks a print already reported, so a repeated signal neither answers twice
  // nor queues a second delete.
  if (!print->done) return;
  PrintDone done = std::move(print->done);
  // A moved-from std::function has an unspecified value, so the mark is set explicitly.
  print->done = nullptr;
  if (print->failure) {
    done(base::fail("the print did not complete: " + *print->failure));
  } else {
    done(count_pdf_pages(print->path));
  }
  // The operation is still emitting: let it go once the signal has returned.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer finished) -> gboolean {
        delete static_cast<PdfPrint*>(finished);
        return G_SOURCE_REMOVE;
      },
      print, nullptr);
}

// The functions of poppler-glib that count a PDF's pages.
struct Poppler {
  // decltype takes just the types from poppler's header; the addresses come from the library
  // loaded at run time.
  decltype(&::poppler_document_new_from_file) document_new_from_file = nullptr;
  decltype(&::poppler_document_get_n_pages) document_get_n_pages = nullptr;
};

// poppler-glib, opened on the first count.
const base::Result<Poppler>& poppler_library() {
  // Initialisation of a local static runs once and makes other threads wait, so a count arriving
  // during the warm-up blocks until it is done. A failed load is kept too and not tried again.
  static const base::Result<Poppler> loaded = []() -> base::Result<Poppler> {
    Poppler p;
    auto status = load_library(FENNOWICK_LIBPOPPLER_GLIB,
                               {
                                   library_symbol(p.document_new_from_file, "poppler_document_new_from_file"),
                                   library_symbol(p.document_get_n_pages, "poppler_document_get_n_pages"),
                               });
    if (!status) return std::move(status).take_error();
    // Poppler reads its tables of glyph names on the first document it opens, found or not: one
    // that is not there has it read them here, once, rather than in the first count.
    GError* missing = nullptr;
    if (PopplerDocument* none = p.document_new_from_file("file:///nonexistent/fennowick.pdf", nullptr, &missing))
      g_object_unref(none);
    if (missing != nullptr) g_error_free(missing);
    return p;
  }();
  return loaded;
}

// Paper of 842 by 595 points gives 595, as does 595 by 842. A height that is not a number leaves
// the width as the answer.
double shorter_side_pt(GtkPaperSize* paper) {
  double width = gtk_paper_size_get_width(paper, GTK_UNIT_POINTS);
  double height = gtk_paper_size_get_height(paper, GTK_UNIT_POINTS);
  if (std::isnan(height)) return width;
  return std::min(width, height);
}

}  // namespace

base::Result<unsigned> count_pdf_pages(const std::filesystem::path& path) {
  const auto& poppler = poppler_library();
  if (!poppler) return base::fail("cannot count the pages of " + path.string() + ": " + poppler.error());
  GError* raw_error = nullptr;
  // Poppler opens URIs, not paths, and the conversion fails for a relative path.
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!uri) return base::fail("cannot read " + path.string() + ": " + error->message);
  raw_error = nullptr;
  auto document = adopt(poppler->document_new_from_file(uri.get(), nullptr, &raw_error));
  error.reset(raw_error);
  if (!document) return base::fail("cannot read " + path.string() + ": " + (error ? error->message : "not a PDF"));
  int pages = poppler->document_get_n_pages(document.get());
  // A negative count becomes 0; cast directly, -1 would turn into 4294967295.
  return static_cast<unsigned>(std::max(pages, 0));
}

// An error returned here means nothing was printed and done was not called. After a successful
// return, the outcome arrives through done alone.
base::Status GtkPrintBridge::start_pdf_print(std::string_view label, const std::filesystem::path& path, double width_pt,
                                             double height_pt, PrintDone done) {
  if (!shell_.on_main_thread()) return base::fail("a print must start on the main thread");
  WindowEntry* window = shell_.find_window(label);
  if (window == nullptr) return base::fail("no window " + std::string(label) + " to print");
  GError* raw_error = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
  if (!uri) {
    GErrorPtr error(raw_error);
    return base::fail(std::string("not a file path: ") + error->message);
  }

  auto settings = adopt(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), file_printer_name());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  gtk_print_settings_set_scale(settings.get(), 100.0);
  gtk_print_settings_set_n_copies(settings.get(), 1);
  gtk_print_settings_set_print_pages(settings.get(), GTK_PRINT_PAGES_ALL);
  // Always portrait: GTK swaps the sides of a landscape sheet, and short notes are wider than tall.
  gtk_print_settings_set_orientation(settings.get(), GTK_PAGE_ORIENTATION_PORTRAIT);

  GtkPaperSize* paper =
      gtk_paper_size_new_custom("fennowick-sheet", "Fennowick sheet", width_pt, height_pt, GTK_UNIT_POINTS);
  gtk_print_settings_set_paper_size(settings.get(), paper);
  auto setup = adopt(gtk_page_setup_new());
  gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup.get(), paper);
  // The settings and the page setup each keep their own copy of the size, so it can be freed here.
  gtk_paper_size_free(paper);
  // A new page setup has default margins; at zero the page content gets the whole sheet.
  gtk_page_setup_set_top_margin(setup.get(), 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup.get(), 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup.get(), 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup.get(), 0, GTK_UNIT_POINTS);

  // These settings belong to the view, not to this print, so backgrounds stay on for its later
  // prints as well.
  WebKitSettings* view_settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_print_backgrounds(view_settings, TRUE);

  auto* print = new PdfPrint{path, std::move(done), std::nullopt, adopt(webkit_print_operation_new(window->view))};
  WebKitPrintOperation* operation = print->operation.get();
  webkit_print_operation_set_print_settings(operation, settings.get());
  webkit_print_operation_set_page_setup(operation, setup.get());
  // Both handlers are connected before the print starts, so no outcome can be missed.
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), print);
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), print);
  webkit_print_operation_print(operation);
  return {};
}

std::optional<double> GtkPrintBridge::paper_width_pt() {
  return shell_.on_main<std::optional<double>>(
      [this]() -> std::optional<double> {
        // This size still belongs to the page setup and must not be freed, unlike the one created
        // below.
        if (chosen_setup_) return shorter_side_pt(gtk_page_setup_get_paper_size(chosen_setup_.get()));
        // The locale's paper (LC_PAPER).
        GtkPaperSize* paper = gtk_paper_size_new(nullptr);
        double width = shorter_side_pt(paper);
        gtk_paper_size_free(paper);
        return width;
      },
      std::nullopt);
}

void GtkPrintBridge::prepare_page_count() {
  try {
    // The thread captures nothing of the bridge, so being detached it may outlive it; the result
    // stays in poppler_library's static.
    std::thread([] {
      pthread_setname_np(pthread_self(), "pdf-pages");
      (void)poppler_library();
    }).detach();
  } catch (const std::system_error&) {
    // The first count opens it then.
  }
}

base::Status GtkPrintBridge::open_print_dialog(std::string_view label) {
  if (!shell_.on_main_thread()) return base::fail("a print must start on the main thread");
  WindowEntry* window = shell_.find_window(label);
  if (window == nullptr) return base::fail("no window " + std::string(label) + " to print");
  auto operation = adopt(webkit_print_operation_new(window->view));
  if (chosen_setup_) webkit_print_operation_set_page_setup(operation.get(), chosen_setup_.get());
  WebKitPrintOperationResponse response =
      webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window->window));
  // A cancelled dialog keeps the earlier paper and still counts as success.
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // The paper chosen here is the one later prints and exports lay out for.
    chosen_setup_ = adopt(gtk_page_setup_copy(webkit_print_operation_get_page_setup(operation.get())));
  }
  return {};
}

}  // namespace fennowick_lib::platform::gtk
