// Reads paths from standard input, one a line, and prints those that match the query, best
// first, equal scores by the shorter path and then in input order: the file search's matcher and
// a vault index's ranking as a whole process, to be timed next to
// `fzf --filter QUERY --scheme=path` on the same input.
//
//   fennowick_fuzzy_filter QUERY < paths.txt

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "features/file_search/index.hpp"
#include "features/file_search/pattern.hpp"

namespace file_search = fennowick_lib::features::file_search;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s QUERY < paths\n", argv[0]);
    return 2;
  }
  std::string input;
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
    input.reserve(static_cast<std::size_t>(status.st_size));
  }
  char buffer[1 << 16];
  while (true) {
    ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    input.append(buffer, static_cast<std::size_t>(got));
  }
  std::vector<std::string_view> lines;
  std::string_view rest(input);
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  auto index = file_search::index::VaultFileIndex::from_paths(lines, file_search::index::TieBreak::ShorterFirst);
  auto pattern = file_search::pattern::FzfPattern::parse(argv[1]);
  file_search::fuzzy::Matcher matcher;
  static char out[1 << 16];
  std::setvbuf(stdout, out, _IOFBF, sizeof out);
  for (const auto& ranked : index.rank(pattern, matcher, index.size())) {
    auto path = index.path(ranked.position);
    std::fwrite(path.data(), 1, path.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
