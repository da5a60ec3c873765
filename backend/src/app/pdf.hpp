#pragma once
// The headless PDF mode of the command line.

#include "features/print/cli.hpp"

namespace fennowick_lib::app::pdf {

// Runs one PDF request. A run that starts ends the process itself once its job is settled;
// one that cannot start returns its exit status.
int run(const features::print::cli::PdfRequest& request);

}  // namespace fennowick_lib::app::pdf
