#pragma once
// The road from a window's page to a PDF file: the destination is checked, the page is printed
// into a private staging folder, and the staged file is published to the destination only when
// the print produced exactly one page. A print of more pages publishes nothing and returns its
// count, so the page can try again with a taller sheet.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/read.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "features/print/deadline.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::print::service {

inline constexpr std::string_view kPrintDidNotFinish = "the print did not finish";
inline constexpr std::string_view kPrintAbandoned = "the print was abandoned";
inline constexpr std::string_view kNoPages = "the print had no pages";
inline constexpr std::chrono::seconds kPrintWait{120};

struct PdfExportArgs {
  std::string path;
  double width_pt = 0;
  double height_pt = 0;
};

struct PdfJobExportArgs {
  double width_pt = 0;
  double height_pt = 0;
};

struct PdfPaper {
  double width_pt = 0;
  double min_px_per_pt = 1.25;
  double max_px_per_pt = 2.0;
};
void to_json(base::json::Json& out, const PdfPaper& paper);

// A number in its shortest decimal form: "0", "612", "498.5", "NaN", "inf".
std::string shortest_number(double value);

// The destination unchanged, or "not an absolute path: {}", "not a PDF path: {}",
// "not a page size: {} x {}".
base::Result<std::string> checked_destination(const PdfExportArgs& args);

// The print's result turned into the export's: an error stays, 0 pages is an error, more than
// one page is returned unpublished, one page is published to `destination` (with a deadline,
// only while the job is pending and before the deadline). The staged file is always removed.
base::Result<unsigned> finish_print(const std::filesystem::path& staging, const std::filesystem::path& destination,
                                    base::Result<unsigned> printed, deadline::PdfDeadline* deadline);

// Prints the page of window `label` and finishes it as above. `print_wait` bounds the wait for
// the print's report.
shared::blocking::Deferred<base::Result<unsigned>> export_pdf_with_deadline(
    platform::AppHandle& app, std::string label, PdfExportArgs args, std::shared_ptr<deadline::PdfDeadline> deadline,
    std::chrono::steady_clock::duration print_wait = kPrintWait);

// The commands both modes offer.
shared::blocking::Deferred<base::Result<unsigned>> export_pdf(PdfExportArgs args, platform::AppHandle& app,
                                                              platform::ipc::CallingWindow window);
shared::blocking::Deferred<base::Result<std::optional<PdfPaper>>> pdf_paper(platform::AppHandle& app);

}  // namespace fennowick_lib::features::print::service

namespace fennowick_lib::base::json {

template <>
struct Reader<features::print::service::PdfExportArgs> {
  static Result<features::print::service::PdfExportArgs> read(const Json& value);
};
template <>
struct Reader<features::print::service::PdfJobExportArgs> {
  static Result<features::print::service::PdfJobExportArgs> read(const Json& value);
};

}  // namespace fennowick_lib::base::json
