/*
 * Prints a window to a staged PDF and publishes it at its destination when it has exactly one
 * page. A worker on the blocking pool queues the print on the main thread and waits on a
 * PrintChannel for the page count, then finish_print decides what happens to the staged file. A
 * run with a deadline stages in that deadline's folders and wraps the publication in its phases;
 * without one, the export makes and removes its own folder. The JSON readers at the end turn
 * command arguments into the records used here.
 */
#include "features/print/export.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "base/storage/atomic_write.hpp"
#include "base/storage/io_error.hpp"

namespace fennowick_lib::features::print::service {

using base::fail;
using base::Result;

namespace {

// The last path component, a trailing "/" ignored.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The path "/" keeps its slash in the loop above and gives an empty name, which
  // has_pdf_extension refuses.
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Letter case is ignored and only the last dot counts: "a.PDF" passes, "a.pdf.txt" does not, and
// ".pdf" is a hidden name without an extension.
bool has_pdf_extension(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  if (extension.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(extension[0]) == 'p' && lower(extension[1]) == 'd' && lower(extension[2]) == 'f';
}

// The print's one report, handed from the main thread to the waiting worker. When the last
// sender goes without a report, the print was abandoned.
struct PrintChannel {
  std::mutex lock;
  std::condition_variable arrived;
  // The report and the abandoned flag exclude each other: whichever is set first stays, and both
  // are read and written under the lock.
  std::optional<Result<unsigned>> report;
  bool abandoned = false;

  void send(Result<unsigned> result) {
    {
      std::lock_guard held(lock);
      // Only the first report counts, so a start failure and a callback that both report do no
      // harm.
      if (report || abandoned) return;
      report = std::move(result);
    }
    arrived.notify_all();
  }
};

// The destructor is the signal that nobody can report any more. Copies are forbidden because the
// first one destroyed would raise it too early; holders share one object through a shared_ptr
// instead, and it goes with the last of them.
struct PrintSender {
  explicit PrintSender(std::shared_ptr<PrintChannel> to) : channel(std::move(to)) {}
  PrintSender(const PrintSender&) = delete;
  PrintSender& operator=(const PrintSender&) = delete;
  std::shared_ptr<PrintChannel> channel;
  ~PrintSender() {
    {
      std::lock_guard held(channel->lock);
      if (!channel->report) channel->abandoned = true;
    }
    channel->arrived.notify_all();
  }
};

// Waits for a report, for abandonment or for the time to run out, and tells the last two apart by
// their messages. The report is moved out, so a channel can be received from once.
Result<unsigned> receive(PrintChannel& channel, std::chrono::steady_clock::duration wait) {
  std::unique_lock held(channel.lock);
  bool done = channel.arrived.wait_for(held, wait, [&] { return channel.report || channel.abandoned; });
  if (channel.report) return std::move(*channel.report);
  if (!done) return fail(std::string(kPrintDidNotFinish));
  return fail(std::string(kPrintAbandoned));
}

// The PDF is read whole and written anew rather than renamed, which also works when the staging
// folder and the destination are on different filesystems. The staged file is removed whether or
// not the write succeeded, and a failed removal does not change the result.
base::Status publish_pdf(const std::filesystem::path& staging, const std::filesystem::path& destination) {
  std::ifstream input(staging, std::ios::binary);
  if (!input) {
    // errno is saved at once, because building the message can change it.
    int error = errno;
    if (error == ENOENT) return fail("not_found:" + staging.string());
    return fail("cannot read " + staging.string() + ": " + base::storage::io_error_text(error));
  }
  std::ostringstream bytes;
  bytes << input.rdbuf();
  // A stream does not say which system error stopped it, so a general input/output error is
  // reported.
  if (input.bad()) return fail("cannot read " + staging.string() + ": " + base::storage::io_error_text(EIO));
  input.close();
  auto written = base::storage::write_file_atomic(destination, bytes.str());
  std::error_code ignored;
  std::filesystem::remove(staging, ignored);
  return written;
}

}  // namespace

void to_json(base::json::Json& out, const PdfPaper& paper) {
  out = base::json::Json::object();
  out["width_pt"] = paper.width_pt;
  out["min_px_per_pt"] = paper.min_px_per_pt;
  out["max_px_per_pt"] = paper.max_px_per_pt;
}

// The default format gives the fewest digits that read back as the same value, such as 595.28. The
// values that are not finite are spelled out by hand, since checked_destination quotes them in its
// message.
std::string shortest_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return fmt::format("{}", value);
}

Result<std::string> checked_destination(const PdfExportArgs& args) {
  if (args.path.empty() || args.path.front() != '/') return fail("not an absolute path: " + args.path);
  if (!has_pdf_extension(last_component(args.path))) return fail("not a PDF path: " + args.path);
  // NaN and infinity fail isfinite; zero and negative sides fail the comparison.
  auto usable = [](double side) { return std::isfinite(side) && side > 0; };
  if (!usable(args.width_pt) || !usable(args.height_pt)) {
    return fail("not a page size: " + shortest_number(args.width_pt) + " x " + shortest_number(args.height_pt));
  }
  return args.path;
}

// Turns the print's result into the export's result. A failed print and a count of 0 are errors. A
// count above 1 is returned as a success with nothing written to the destination, so callers must
// compare the count with 1 before they treat the file as published.
Result<unsigned> finish_print(const std::filesystem::path& staging, const std::filesystem::path& destination,
                              Result<unsigned> printed, deadline::PdfDeadline* deadline) {
  Result<unsigned> outcome = [&]() -> Result<unsigned> {
    if (!printed) return printed;
    if (*printed == 0) return fail(std::string(kNoPages));
    if (*printed > 1) return printed;
    if (deadline == nullptr) {
      if (auto published = publish_pdf(staging, destination); !published) return std::move(published).take_error();
      return 1u;
    }
    // The deadline is asked only now because the print itself may have used up the time; a refusal
    // leaves the destination untouched.
    if (auto begun = deadline->begin_publication(); !begun) return std::move(begun).take_error();
    auto published = publish_pdf(staging, destination);
    // This has to follow begin_publication on success and on failure alike. Otherwise the phase
    // would stay Publishing, settle() would return nothing and the watchdog would wait out the
    // grace. The message is built only for a failure and is kept by the deadline.
    deadline->end_publication(published.ok(), published.ok()
                                                  ? std::string()
                                                  : "cannot write " + destination.string() + ": " + published.error());
    if (!published) return std::move(published).take_error();
    return 1u;
  }();
  std::error_code ignored;
  // This covers the outcomes that never reach publish_pdf, such as a print of several pages; after
  // a publication the file is already gone and nothing happens.
  std::filesystem::remove(staging, ignored);
  return outcome;
}

shared::blocking::Deferred<Result<unsigned>> export_pdf_with_deadline(platform::AppHandle& app, std::string label,
                                                                      PdfExportArgs args,
                                                                      std::shared_ptr<deadline::PdfDeadline> deadline,
                                                                      std::chrono::steady_clock::duration print_wait) {
  // A bad path or page size is refused before a worker or a staging folder is used.
  auto destination = checked_destination(args);
  if (!destination) return std::move(destination).take_error();
  std::filesystem::path target = *destination;
  return shared::blocking::run_blocking(
      [&app, label = std::move(label), args, deadline, target, print_wait]() -> Result<unsigned> {
        // Document windows stage in a private folder of their own, removed when the export ends.
        std::optional<std::filesystem::path> own_folder;
        std::filesystem::path staging;
        if (deadline) {
          // The deadline lists the folder itself, so own_folder stays empty on this branch.
          auto path = deadline->staging_path();
          if (!path) return std::move(path).take_error();
          staging = *path;
        } else {
          auto folder = deadline::create_staging_folder(deadline::runtime_dir_from_env());
          if (!folder) return std::move(folder).take_error();
          own_folder = *folder;
          staging = *folder / "fennowick-export.pdf";
        }

        // The channel is shared because a print that outlasts print_wait may report after this
        // worker has returned; its sender keeps the channel alive for that.
        auto channel = std::make_shared<PrintChannel>();
        {
          // The worker's own reference to the sender must go at the end of this block. If it lived
          // on through receive(), a dropped print would never count as abandoned and the worker
          // would wait the full time.
          auto sender = std::make_shared<PrintSender>(channel);
          // The values are captured by copy, since the main thread may run this after the worker
          // has timed out and returned.
          app.run_on_main([&app, label, staging, args, sender] {
            platform::PrintBridge* bridge = app.print_bridge();
            if (bridge == nullptr) return sender->channel->send(fail("printing is not available"));
            // The callback holds the sender too, so a bridge that destroys it without calling it
            // ends the wait as abandoned.
            auto started = bridge->start_pdf_print(label, staging, args.width_pt, args.height_pt,
                                                   [sender](Result<unsigned> pages) { sender->channel->send(pages); });
            if (!started) sender->channel->send(std::move(started).take_error());
          });
        }
        Result<unsigned> printed = receive(*channel, print_wait);
        Result<unsigned> outcome = finish_print(staging, target, std::move(printed), deadline.get());
        // Cleanup comes after finish_print, which still reads the staged file.
        if (deadline) deadline->cleanup_staging();
        if (own_folder) {
          std::error_code ignored;
          std::filesystem::remove_all(*own_folder, ignored);
        }
        return outcome;
      });
}

// A null deadline means no time limit on the publication and a staging folder that belongs to this
// export alone.
shared::blocking::Deferred<Result<unsigned>> export_pdf(PdfExportArgs args, platform::AppHandle& app,
                                                        platform::ipc::CallingWindow window) {
  return export_pdf_with_deadline(app, window.label, std::move(args), nullptr);
}

// No print bridge or no known paper width gives an empty result rather than an error, so the
// caller must handle a missing paper.
shared::blocking::Deferred<Result<std::optional<PdfPaper>>> pdf_paper(platform::AppHandle& app) {
  return shared::blocking::run_blocking([&app]() -> Result<std::optional<PdfPaper>> {
    platform::PrintBridge* bridge = app.print_bridge();
    if (bridge == nullptr) return std::optional<PdfPaper>{};
    auto width = bridge->paper_width_pt();
    if (!width) return std::optional<PdfPaper>{};
    return std::optional<PdfPaper>(PdfPaper{*width});
  });
}

}  // namespace fennowick_lib::features::print::service

namespace fennowick_lib::base::json {

namespace print = features::print::service;

// The first field that cannot be read decides the error. Only the shape is read here; the path and
// the page size are judged later by checked_destination.
Result<print::PdfExportArgs> Reader<print::PdfExportArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "PdfExportArgs", {"path", "width_pt", "height_pt"});
  if (!reader) return std::move(reader).take_error();
  auto path = reader->required<std::string>("path");
  if (!path) return std::move(path).take_error();
  auto width = reader->required<double>("width_pt");
  if (!width) return std::move(width).take_error();
  auto height = reader->required<double>("height_pt");
  if (!height) return std::move(height).take_error();
  return print::PdfExportArgs{std::move(path).value(), *width, *height};
}

// This record has no path, unlike the one above: it carries only the page size, while the job
// itself holds an output path.
Result<print::PdfJobExportArgs> Reader<print::PdfJobExportArgs>::read(const Json& value) {
  auto reader = RecordReader::open(value, "PdfJobExportArgs", {"width_pt", "height_pt"});
  if (!reader) return std::move(reader).take_error();
  auto width = reader->required<double>("width_pt");
  if (!width) return std::move(width).take_error();
  auto height = reader->required<double>("height_pt");
  if (!height) return std::move(height).take_error();
  return print::PdfJobExportArgs{*width, *height};
}

}  // namespace fennowick_lib::base::json
