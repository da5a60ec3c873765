#pragma once
// The command line of the headless PDF mode: `fennowick pdf input.md -o output.pdf
// [--style screen|print]`. `parse` decides whether the process runs in PDF mode at all;
// `load_job` turns an accepted request into the job the render page asks for.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace fennowick_lib::features::print::cli {

inline constexpr std::string_view kUsage = "usage: fennowick pdf input.md -o output.pdf [--style screen|print]";
inline constexpr std::string_view kNeedsPdfExtension = "output must have a .pdf extension";

// The largest note the render page turns into a PDF within the job's deadline on a busy machine
// (a note of 1 MB full of code blocks and tables takes about half of it there).
inline constexpr std::uint64_t kNoteSizeLimit = 2u << 20;

enum class PdfStyle { Screen, Print };

// "screen" or "print", the word used on the command line and in JSON.
std::string_view style_name(PdfStyle style);

// The first argument is not "pdf": the process runs the windowed application.
struct NotPdfMode {
  bool operator==(const NotPdfMode&) const = default;
};

// Start-up prints the message alone on standard error and exits with status 2.
struct UsageError {
  std::string message;
  bool operator==(const UsageError&) const = default;
};

// Paths are the argument bytes as the OS gave them; they need not be UTF-8.
struct PdfRequest {
  std::string input_path;
  std::string output_path;
  PdfStyle style = PdfStyle::Screen;
  bool operator==(const PdfRequest&) const = default;
};

using ParseOutcome = std::variant<NotPdfMode, UsageError, PdfRequest>;

// `args` are the process arguments after the program name. No side effects.
ParseOutcome parse(const std::vector<std::string>& args);

struct PdfJob {
  std::string markdown;
  std::string path;         // canonical absolute input path
  std::string output_path;  // canonical output folder joined with the output's file name
  PdfStyle style = PdfStyle::Screen;
  bool operator==(const PdfJob&) const = default;
};

void to_json(base::json::Json& out, const PdfStyle& style);
void to_json(base::json::Json& out, const PdfJob& job);

// Resolves both paths against `current_folder` (relative request paths are joined to it) and
// reads the input: a regular file of at most `kNoteSizeLimit` bytes, anything else refused before
// more than that is read. Filesystem failures carry the system's text, e.g.
// "No such file or directory (os error 2)".
base::Result<PdfJob> load_job(const PdfRequest& request, const std::filesystem::path& current_folder);

}  // namespace fennowick_lib::features::print::cli
