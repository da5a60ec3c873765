// Opening a vault counts its notes with a full walk. This measures that walk on generated vaults
// next to `find <vault> -name '*.md' | wc -l` over the same tree, both with a warm cache.
//
//   fennowick_vault_walk_bench [--notes 10000,100000] [--runs 7] [--keep]

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "features/notes/service.hpp"

namespace fs = std::filesystem;
using fennowick_lib::bench::Clock;
using fennowick_lib::bench::median;
using fennowick_lib::bench::seconds_since;
using fennowick_lib::bench::touch;

namespace {

// A full group holds 20 * 100 = 2000 notes, so 10000 notes fill five groups, area-0 to area-4.
constexpr std::size_t kNotesPerFolder = 100;
constexpr std::size_t kFoldersPerGroup = 20;
// The largest walk-to-find ratio that still meets the aim: 15 ms against 10 ms is 1.5 and passes.
// It only decides the closing message, not the exit status.
constexpr double kAim = 1.5;

// Groups of folders of notes, with an image and an attachment folder beside some of them, the
// way a real vault mixes notes with other files.
void generate(const fs::path& vault, std::size_t notes) {
  // One running total, tested by all three loops, so generation stops at exactly `notes` even
  // inside a folder: 250 notes give folders of 100, 100 and 50. Zero notes create nothing, not
  // even the vault folder.
  std::size_t made = 0;
  for (std::size_t group = 0; made < notes; ++group) {
    for (std::size_t folder = 0; folder < kFoldersPerGroup && made < notes; ++folder) {
      fs::path dir = vault / ("area-" + std::to_string(group)) / ("topic-" + std::to_string(folder));
      fs::create_directories(dir);
      // The images must not be counted; a walk that took in every file would differ from the
      // number of notes made.
      touch(dir / "diagram.png", "png");
      // Folders 0, 4, 8, 12 and 16 of a full group get the hidden folder. It holds no notes, so
      // the expected count is the same whether or not a counter enters it.
      if (folder % 4 == 0) {
        fs::create_directories(dir / ".assets");
        touch(dir / ".assets" / "pasted.png", "png");
      }
      for (std::size_t i = 0; i < kNotesPerFolder && made < notes; ++i, ++made) {
        touch(dir / ("note-" + std::to_string(i) + ".md"), "# Note\n\nText.\n");
      }
    }
  }
}

struct Measured {
  double seconds = 0;
  std::uint64_t count = 0;
};

// The time is the median over the runs, while the count is that of the last run. `main` keeps
// `runs` at one or more, so there is a time to take the median of.
Measured time_walk(const fs::path& vault, int runs) {
  std::vector<double> times;
  std::uint64_t count = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    count = fennowick_lib::features::notes::service::count_notes_at(vault);
    times.push_back(seconds_since(start));
  }
  return {median(times), count};
}

Measured time_find(const fs::path& vault, int runs) {
  std::vector<double> times;
  std::uint64_t count = 0;
  // The quotes keep the shell from splitting the path at spaces and from expanding the pattern
  // before find sees it. The measured time includes starting the processes of this pipeline.
  std::string command = "find '" + vault.string() + "' -name '*.md' | wc -l";
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    count = fennowick_lib::bench::run_counting(command);
    times.push_back(seconds_since(start));
  }
  return {median(times), count};
}

std::vector<std::size_t> parse_sizes(const std::string& text) {
  std::vector<std::size_t> sizes;
  std::size_t start = 0;
  while (start < text.size()) {
    auto comma = text.find(',', start);
    // Without a further comma, `comma - start` is still larger than what remains, and substr stops
    // at the end of the text. A trailing comma adds no size, since the loop then ends.
    sizes.push_back(std::stoull(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {10'000, 100'000};
  int runs = 7;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that lacks its value fails the `i + 1` test and falls through to the usage
    // message.
    if (arg == "--notes" && i + 1 < argc) {
      sizes = parse_sizes(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      // atoi reads text that is no number as 0, which is raised to one run here.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--notes 10000,100000] [--runs 7] [--keep]\n", argv[0]);
      return 2;
    }
  }

  fs::path root = fennowick_lib::bench::scratch_folder("fennowick-walk-bench");

  std::printf("Vault note count: walk (count_notes_at) vs find <vault> -name '*.md' | wc -l, median of %d warm runs\n",
              runs);
  std::printf("%10s  %12s  %12s  %7s  %s\n", "notes", "walk", "find", "ratio", "counts");
  bool counts_agree = true;
  bool within_aim = true;
  for (std::size_t notes : sizes) {
    fs::path vault = root / ("vault-" + std::to_string(notes));
    generate(vault, notes);
    // One pass each first, so both read from the same warm cache.
    time_walk(vault, 1);
    // The results of both warming passes are dropped; only the runs after them are reported.
    time_find(vault, 1);
    Measured walk = time_walk(vault, runs);
    Measured find = time_find(vault, runs);
    // A find time of zero gives ratio 0 instead of a division by zero, and that counts as within
    // the aim.
    double ratio = find.seconds > 0 ? walk.seconds / find.seconds : 0;
    // Comparing with the generated number as well catches the case where both counters are wrong
    // by the same amount.
    bool agree = walk.count == find.count && walk.count == notes;
    counts_agree = counts_agree && agree;
    within_aim = within_aim && ratio <= kAim;
    std::printf("%10zu  %9.2f ms  %9.2f ms  %6.2fx  %llu / %llu%s\n", notes, walk.seconds * 1000, find.seconds * 1000,
                ratio, static_cast<unsigned long long>(walk.count), static_cast<unsigned long long>(find.count),
                agree ? "" : "  (counts differ)");
  }
  std::printf("aim: the walk within %.1fx of find: %s\n", kAim, within_aim ? "met" : "NOT met");

  if (keep) {
    std::printf("vaults kept in %s\n", root.c_str());
  } else {
    std::error_code ignored;
    // With an error code, a failed removal does not throw, so the exit status still tells whether
    // the counts agreed.
    fs::remove_all(root, ignored);
  }
  return counts_agree ? 0 : 1;
}
