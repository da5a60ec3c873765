#pragma once

namespace fennowick_lib::app {

// The process entry: the PDF mode for a first argument "pdf", else the windowed application.
// Ends the process with its exit status.
[[noreturn]] void run();

}  // namespace fennowick_lib::app
