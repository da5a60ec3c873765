/*
 * Turns a link target written in a note into the vault-relative path it most likely means.
 * link_candidates builds the possible paths from text alone, using resolve_relative_path, and
 * choose_candidate then tests them in order against the vault's files. A link to a note that does
 * not exist can still get a path, from the last acceptable candidate. resolve_note_link_sync joins
 * these steps and looks up the vault's folder; resolve_note_link runs it as blocking work.
 */
#include "features/notes/wiki_link.hpp"

#include <sys/stat.h>

#include <utility>

#include "features/notes/service.hpp"
#include "features/workspace/service.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::wiki_link {

namespace {

constexpr std::string_view kMarkdownSuffix = ".md";

// Keeps empty segments: "a//b" gives "a", "" and "b", and empty text gives one empty segment. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> split_segments(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    auto slash = text.find('/', start);
    segments.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// Ignores case for ASCII letters only, so "Plan.MD" counts as already having the suffix.
bool ends_with_markdown_suffix(std::string_view text) {
  if (text.size() < kMarkdownSuffix.size()) return false;
  auto tail = text.substr(text.size() - kMarkdownSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kMarkdownSuffix[i]) return false;
  }
  return true;
}

// Links are followed, and a folder named "x.md" does not count.
bool names_regular_file(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::optional<std::string> resolve_relative_path(std::string_view base_folder, std::string_view relative_path) {
  std::vector<std::string_view> segments;
  // Splitting an empty base would give one empty segment, and a ".." could then remove it instead
  // of being refused for climbing too far.
  if (!base_folder.empty()) segments = split_segments(base_folder);
  for (auto segment : split_segments(relative_path)) {
    if (segment.empty() || segment == ".") continue;
    // From base "a/b", "../c.md" gives "a/c.md", while "../../../c.md" finds nothing left to
    // remove and gives null.
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += '/';
    joined += segments[i];
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

// For source "a/b.md" and target "Plan" the list is "a/Plan.md", "Plan.md". A target that is empty
// or only slashes gives no candidates.
std::vector<std::string> link_candidates(std::string_view source_path, std::string_view raw_target) {
  std::string_view rest = raw_target;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return {};
  std::string target(rest);
  // Any other ending is kept as part of the name: "v1.2" becomes "v1.2.md".
  if (!ends_with_markdown_suffix(target)) target += kMarkdownSuffix;

  auto last_slash = source_path.rfind('/');
  std::string_view source_folder =
      last_slash == std::string_view::npos ? std::string_view() : source_path.substr(0, last_slash);

  std::vector<std::string> candidates;
  auto add = [&candidates](std::optional<std::string> candidate) {
    // Drops paths that could not be resolved and a repeat of the previous one. For a note at the
    // vault root both attempts give the same path, which is then listed once.
    if (candidate && (candidates.empty() || candidates.back() != *candidate))
      candidates.push_back(std::move(*candidate));
  };
  // The prefix is tested on `raw_target`, because `target` has already lost its leading slashes.
  if (raw_target.starts_with('/')) {
    add(resolve_relative_path("", target));
  } else if (raw_target.starts_with("./") || raw_target.starts_with("../")) {
    add(resolve_relative_path(source_folder, target));
  } else {
    add(resolve_relative_path(source_folder, target));
    add(resolve_relative_path("", target));
  }
  return candidates;
}

std::optional<std::string> choose_candidate(const std::optional<std::filesystem::path>& vault_folder,
                                            const std::vector<std::string>& candidates) {
  std::optional<std::string> fallback;
  for (const auto& candidate : candidates) {
    // Without a folder nothing can be looked up, so the loop runs to the end and a later candidate
    // replaces an earlier one: "a/Plan.md", "Plan.md" yields "Plan.md".
    if (!vault_folder) {
      if (service::parse_safe_relative_path(candidate)) fallback = candidate;
      continue;
    }
    auto absolute = service::safe_vault_abs(*vault_folder, candidate);
    if (!absolute) continue;
    // Returns the vault-relative candidate, not the absolute path used for the test.
    if (names_regular_file(*absolute)) return candidate;
    fallback = candidate;
  }
  return fallback;
}

base::Result<std::optional<std::string>> resolve_note_link_sync(platform::AppHandle& app, const std::string& vault_id,
                                                                const std::string& source_path,
                                                                const std::string& raw_target) {
  // An unknown vault only means the candidates cannot be checked against its files.
  std::optional<std::filesystem::path> folder;
  if (auto found = workspace::service::vault_path(app, vault_id)) folder = std::move(found).value();
  return choose_candidate(folder, link_candidates(source_path, raw_target));
}

// The strings are moved into the closure, so the work owns them. `app` is captured by reference
// and must stay alive until the work has finished.
shared::blocking::Deferred<base::Result<std::optional<std::string>>> resolve_note_link(platform::AppHandle& app,
                                                                                       std::string vault_id,
                                                                                       std::string source_path,
                                                                                       std::string raw_target) {
  return shared::blocking::run_blocking(
      [&app, vault_id = std::move(vault_id), source_path = std::move(source_path), raw_target = std::move(raw_target)] {
        return resolve_note_link_sync(app, vault_id, source_path, raw_target);
      });
}

}  // namespace fennowick_lib::features::notes::wiki_link
