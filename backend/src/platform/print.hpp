#pragma once
// Printing a window's page: into a PDF file without any dialog, or through the system print
// dialog. The shell provides it; the program reaches it through `AppHandle::print_bridge`.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace fennowick_lib::platform {

// The number of pages of the written file, or why nothing usable was written.
using PrintDone = std::function<void(base::Result<unsigned>)>;

class PrintBridge {
 public:
  virtual ~PrintBridge() = default;

  // Main thread only. Starts printing the page of window `label` into a PDF at `path`, on one
  // sheet of `width_pt` x `height_pt` points, portrait, without margins, unscaled, with
  // backgrounds. `done` runs once, on the main thread, when the print has ended; it is dropped
  // without a call only when the process ends first. An error means nothing was started.
  virtual base::Status start_pdf_print(std::string_view label, const std::filesystem::path& path, double width_pt,
                                       double height_pt, PrintDone done) = 0;

  // The shorter side of the shared paper in points (the locale's default until the print dialog
  // chooses another); nothing when the page cannot be printed into a file. Any thread.
  virtual std::optional<double> paper_width_pt() = 0;

  // Main thread only. Opens the system print dialog for the window's page; returns once the
  // dialog is up (or the print was handed over).
  virtual base::Status open_print_dialog(std::string_view label) = 0;

  // Any thread; returns at once. Opens what counting a written file's pages needs, on a thread of
  // its own, so that the first count after a print does not wait for it.
  virtual void prepare_page_count() {}
};

}  // namespace fennowick_lib::platform
