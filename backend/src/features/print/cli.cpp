#include "features/print/cli.hpp"

#include <cerrno>
#include <optional>

#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/storage/store_file.hpp"
#include "base/text/utf8.hpp"

namespace fennowick_lib::features::print::cli {

namespace {

using base::fail;
using base::Result;

UsageError usage() { return UsageError{std::string(kUsage)}; }

// The last component of a path and what precedes it, read the way the path's own components
// are: repeated and trailing separators and "." components do not count.
struct PathTail {
  std::string_view parent;
  std::string_view last;
};

std::optional<PathTail> path_tail(std::string_view path) {
  std::size_t end = path.size();
  while (true) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view segment = path.substr(start, end - start);
    if (segment == ".") {
      end = start;
      continue;
    }
    std::size_t parent_end = start;
    while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
    // Only separators before the name: the parent is the root, not the empty path.
    std::string_view parent = parent_end == 0 && start > 0 ? path.substr(0, 1) : path.substr(0, parent_end);
    return PathTail{parent, segment};
  }
}

std::optional<std::string_view> file_name_of(std::string_view path) {
  auto tail = path_tail(path);
  if (!tail || tail->last == "..") return std::nullopt;
  return tail->last;
}

bool names_pdf_file(std::string_view path) {
  auto name = file_name_of(path);
  if (!name) return false;
  std::size_t dot = name->rfind('.');
  // A leading dot starts a hidden name, not an extension: ".pdf" has none.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name->substr(dot + 1);
  if (extension.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "pdf"[i]) return false;
  }
  return true;
}

Result<std::string> canonicalize(const std::string& path) {
  auto resolved = base::storage::resolve_path(path);
  if (!resolved) return fail(base::storage::path_error_text(resolved.error()));
  return resolved->native();
}

}  // namespace

std::string_view style_name(PdfStyle style) { return style == PdfStyle::Print ? "print" : "screen"; }

ParseOutcome parse(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "pdf") return NotPdfMode{};
  if (args.size() == 1) return usage();

  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<PdfStyle> style;
  bool positional_only = false;

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!positional_only && arg == "--") {
      positional_only = true;
      continue;
    }
    if (!positional_only && (arg == "-o" || arg == "--style")) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usage();
      const std::string& value = args[++i];
      if (arg == "-o") {
        if (output) return usage();
        output = value;
      } else {
        if (style) return usage();
        if (value == "screen") {
          style = PdfStyle::Screen;
        } else if (value == "print") {
          style = PdfStyle::Print;
        } else {
          return usage();
        }
      }
      continue;
    }
    // A leading "-" is ASCII, so the lossy UTF-8 reading of the argument starts with it exactly
    // when the raw bytes do.
    if (!positional_only && !arg.empty() && arg[0] == '-') return usage();
    if (arg.empty() || input) return usage();
    input = arg;
  }

  if (!input || !output) return usage();
  if (!names_pdf_file(*output)) return UsageError{std::string(kNeedsPdfExtension)};
  return PdfRequest{std::move(*input), std::move(*output), style.value_or(PdfStyle::Screen)};
}

void to_json(base::json::Json& out, const PdfStyle& style) { out = std::string(style_name(style)); }

void to_json(base::json::Json& out, const PdfJob& job) {
  out = base::json::Json::object();
  out["markdown"] = job.markdown;
  out["path"] = job.path;
  out["output_path"] = job.output_path;
  out["style"] = job.style;
}

Result<PdfJob> load_job(const PdfRequest& request, const std::filesystem::path& current_folder) {
  auto input = canonicalize((current_folder / request.input_path).native());
  if (!input) return std::move(input).take_error();

  std::string joined_output = (current_folder / request.output_path).native();
  auto tail = path_tail(joined_output);
  if (!tail) return fail("output has no parent");
  auto output_folder = canonicalize(std::string(tail->parent));
  if (!output_folder) return std::move(output_folder).take_error();

  auto name = file_name_of(joined_output);
  if (!name) return fail("output has no file name");
  std::string output_path = (std::filesystem::path(*output_folder) / std::string(*name)).native();

  // An existing output may be the input under another name, through a link among others.
  if (base::storage::path_exists(output_path)) {
    auto existing = canonicalize(output_path);
    if (!existing) return std::move(existing).take_error();
    if (*existing == *input || std::filesystem::path(*existing) == std::filesystem::path(*input)) {
      return fail("input and output must be different files");
    }
  }

  // Only a regular file of a size the page can render is read, and no more of it than that: a
  // FIFO would block, a device such as /dev/zero would never end. A folder gets the system's
  // "Is a directory".
  auto read = base::storage::read_store_file(*input, kNoteSizeLimit);
  if (!read) return std::move(read).take_error();
  if (!*read) return fail(base::storage::io_error_text(ENOENT));
  std::string markdown = std::move(**read);
  if (!base::text::is_valid_utf8(markdown)) return fail("stream did not contain valid UTF-8");

  if (!base::text::is_valid_utf8(*input)) return fail("input path is not UTF-8");
  if (!base::text::is_valid_utf8(output_path)) return fail("output path is not UTF-8");

  return PdfJob{std::move(markdown), std::move(*input), std::move(output_path), request.style};
}

}  // namespace fennowick_lib::features::print::cli
