#include "app/pdf.hpp"

#include <cstdio>
#include <filesystem>

#include "platform/process_info.hpp"

namespace fennowick_lib::app::pdf {

int run(const features::print::cli::PdfRequest& request) {
  // The job is checked first, so a missing input or output folder is reported as such.
  auto job = features::print::cli::load_job(request, platform::current_directory());
  if (!job) {
    std::fprintf(stderr, "fennowick pdf: %s\n", job.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "fennowick pdf: rendering to PDF is not available in this build yet\n");
  return 1;
}

}  // namespace fennowick_lib::app::pdf
