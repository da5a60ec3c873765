// The file search's figures, side by side in one run:
//  1. whole process against whole process: fennowick_fuzzy_filter next to
//     `fzf --filter QUERY --scheme=path`, both reading the same generated paths on standard
//     input, for each query shape (median wall time of warm runs);
//  2. in process: a search over the cached index of those paths, median and p99 per query;
//  3. building the index of a vault of that many notes on disk: time and memory;
//  4. four windows searching at once: four threads sending the same queries.
//
//   fennowick_file_search_bench [--paths 100000] [--runs 7] [--filter PATH] [--skip-build]

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "features/file_search/index.hpp"
#include "features/file_search/state.hpp"
#include "support/path_corpus.hpp"

// Times the file search in four settings and prints each figure as it comes. main writes one
// sorted path list into a scratch folder: child processes read it as standard input, while the
// in-process searches get the same paths through a loader callback. Child runs go through
// median_run and run_process, in-process ones through search_all, and percentile reduces the
// samples of both. The searches by one thread and then by four share a single index object, which
// an untimed search warms first. The vault build comes last, as it needs a file on disk for each
// path.
extern char** environ;

namespace fs = std::filesystem;
namespace file_search = fennowick_lib::features::file_search;
using fennowick_lib::test_support::CorpusRandom;
using Clock = std::chrono::steady_clock;

namespace {

// Both aims apply to the searches of a single thread; the four-window figures are printed without
// a verdict.
constexpr double kMedianAimMs = 25;
constexpr double kP99AimMs = 50;
constexpr std::size_t kPaletteLimit = 50;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the nearest sample instead of interpolating between two. The vector must not be empty, as
// size() - 1 would wrap around. It comes by value, so sorting leaves the caller's order alone.
double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  // Adding 0.5 before the cast rounds to the nearest index. With 7 runs the median is 0.5 * 6 +
  // 0.5 = 3.5, so index 3, the middle one. With 324 searches p99 is 319.77 + 0.5, so index 320,
  // which leaves three slower samples above it.
  auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

struct Run {
  double ms = 0;
  // User and system time of the process and all its threads: what the run costs whatever else
  // the machine is doing.
  double cpu_ms = 0;
  std::size_t lines = 0;
};

double cpu_ms_of(const struct rusage& usage) {
  auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Counts the calling thread alone, so a start and an end reading must come from the same thread to
// be subtracted.
double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the program with the file on standard input and counts the lines it prints.
Run run_process(const std::vector<std::string>& args, const fs::path& input) {
  // The pointers borrow the strings in args, which must stay unchanged until the spawn. The list
  // needs a closing null pointer, as it carries no length.
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  // The actions run in the child in the order they are added, so the write end is copied to
  // standard output before both pipe ends are closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // The clock starts before the spawn and stops after the child is reaped, so process start and
  // exit are part of the figure.
  auto start = Clock::now();
  pid_t pid = 0;
  // A name without a slash, such as fzf, is looked up in PATH; one with a slash is run as given.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Run run;
  char buffer[1 << 16];
  // The output is drained before the wait: a child with more to print than the pipe holds would
  // block, and waiting for it first would never end. The loop ends at end of file, which comes
  // only because the parent closed its own copy of the write end above.
  while (true) {
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
  }
  ::close(out[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.ms = ms_since(start);
  run.cpu_ms = cpu_ms_of(usage);
  return run;
}

// Runs the command once untimed to warm the caches, then as often as runs says. That must be at
// least 1, or percentile would get an empty vector.
Run median_run(const std::vector<std::string>& args, const fs::path& input, int runs) {
  run_process(args, input);
  std::vector<double> times;
  std::vector<double> cpu;
  Run last;
  for (int i = 0; i < runs; ++i) {
    last = run_process(args, input);
    times.push_back(last.ms);
    cpu.push_back(last.cpu_ms);
  }
  // The line count stays that of the last run, while the two times are replaced by medians. Each
  // median is taken on its own, so they may stem from different runs.
  last.ms = percentile(times, 0.5);
  last.cpu_ms = percentile(cpu, 0.5);
  return last;
}

struct Shape {
  std::string name;
  std::string query;
  // What fzf is given when its syntax lacks ours (this fzf has no word-bounded terms).
  std::string fzf_query;
};

// The generator starts from a constant seed, and search_queries calls this again for the same
// paths, so both parts of the benchmark draw on the same shapes.
std::vector<Shape> query_shapes(const std::vector<std::string>& paths) {
  CorpusRandom random(5);
  std::vector<Shape> shapes;
  for (std::size_t letters : {3, 5, 7, 10}) {
    auto query = fennowick_lib::test_support::corpus_fuzzy_query(random, paths, letters);
    shapes.push_back({"fuzzy " + std::to_string(letters), query, query});
  }
  shapes.push_back({"multi-term", "meet plan", "meet plan"});
  shapes.push_back({"OR", "budget | invoice", "budget | invoice"});
  shapes.push_back({"negation", "notes !archive", "notes !archive"});
  shapes.push_back({"word-bounded", "'log'", "'log"});
  return shapes;
}

// The queries of the in-process figures: every shape, and fuzzy queries of 3 to 10 letters.
std::vector<std::string> search_queries(const std::vector<std::string>& paths) {
  std::vector<std::string> queries;
  for (const auto& shape : query_shapes(paths)) queries.push_back(shape.query);
  // A separate generator with its own seed, so adding a shape above does not shift these 96
  // queries. With the 8 shapes and the 4 fixed queries below they make 108.
  CorpusRandom random(9);
  for (int i = 0; i < 96; ++i) {
    queries.push_back(fennowick_lib::test_support::corpus_fuzzy_query(random, paths, 3 + random.below(8)));
  }
  queries.push_back("^Projects md$");
  queries.push_back("journal 2021 !10");
  queries.push_back("'plan");
  queries.push_back("review | retro | standup");
  return queries;
}

// Gives 0 when the system has no figure to offer.
double load_average() {
  double loads[1] = {0};
  return ::getloadavg(loads, 1) == 1 ? loads[0] : 0;
}

// The second field of statm is the resident size in pages, hence the multiplication. If the file
// cannot be read, the result is 0.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The files stay empty. Many paths share a folder, which is fine, as create_directories accepts
// one that exists.
void make_vault(const fs::path& vault, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    fs::path file = vault / path;
    fs::create_directories(file.parent_path());
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(file.c_str());
      std::exit(1);
    }
    ::close(fd);
  }
}

struct Latencies {
  std::vector<double> per_query;
  std::vector<double> cpu_per_query;
  double wall_ms = 0;
};

// Sends the queries one after another, rounds times over, and keeps one wall and one CPU sample
// per search. Four threads run this at once on the same indexes, so the samples live in a local
// object until the return.
Latencies search_all(file_search::FileSearchIndexes& indexes, const fs::path& folder,
                     const std::vector<std::string>& queries, int rounds) {
  Latencies latencies;
  auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const auto& query : queries) {
      auto began = Clock::now();
      double cpu_began = thread_cpu_ms();
      auto hits = indexes.search("bench", folder, query, kPaletteLimit);
      // Both samples are taken before the result is checked, so the error handling is not timed.
      latencies.per_query.push_back(ms_since(began));
      latencies.cpu_per_query.push_back(thread_cpu_ms() - cpu_began);
      if (!hits.ok()) {
        std::fprintf(stderr, "search failed: %s\n", hits.error().c_str());
        std::exit(1);
      }
    }
  }
  latencies.wall_ms = ms_since(start);
  return latencies;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 100'000;
  int runs = 7;
  bool skip_build = false;
  // By default the filter is expected next to this program. When argv[0] has no folder part, the
  // bare name remains and is looked up in PATH.
  fs::path filter = fs::path(argv[0]).parent_path() / "fennowick_fuzzy_filter";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--paths" && i + 1 < argc) {
      count = std::stoull(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--filter" && i + 1 < argc) {
      filter = argv[++i];
    } else if (arg == "--skip-build") {
      skip_build = true;
    } else {
      std::fprintf(stderr, "usage: %s [--paths 100000] [--runs 7] [--filter PATH] [--skip-build]\n", argv[0]);
      return 2;
    }
  }

  // mkdtemp writes the chosen name over the X's in place, so root can only be built from the
  // string after the call.
  std::string pattern = (fs::temp_directory_path() / "fennowick-search-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path root(pattern);
  auto paths = fennowick_lib::test_support::corpus_paths(count);
  std::sort(paths.begin(), paths.end());
  fs::path list = root / "paths.txt";
  {
    // The inner scope closes the stream, so the whole list has been flushed before a child process
    // opens it.
    std::ofstream out(list, std::ios::binary);
    for (const auto& path : paths) out << path << "\n";
  }
  bool all_met = true;

  bool have_fzf = std::system("command -v fzf >/dev/null 2>&1") == 0;
  std::printf(
      "File search, %zu paths; whole process: fennowick_fuzzy_filter vs fzf --filter --scheme=path,\n"
      "median of %d warm runs (fzf uses every core, ours one); wall time, and CPU time of all threads;\n"
      "load average %.1f on %u CPUs\n",
      count, runs, load_average(), std::thread::hardware_concurrency());
  std::printf("%-13s %-18s %10s %10s %7s %10s %10s %7s  %s\n", "shape", "query", "ours", "fzf", "ratio", "ours CPU",
              "fzf CPU", "ratio", "matches ours/fzf");
  for (const auto& shape : query_shapes(paths)) {
    Run ours = median_run({filter.string(), shape.query}, list, runs);
    // Without fzf there is nothing to compare, so the shape leaves all_met as it is and the
    // verdict rests on the in-process aims alone.
    if (!have_fzf) {
      std::printf("%-13s %-18s %7.2f ms %10s\n", shape.name.c_str(), shape.query.c_str(), ours.ms, "(no fzf)");
      continue;
    }
    Run theirs = median_run({"fzf", "--filter", shape.fzf_query, "--scheme=path"}, list, runs);
    // Below 1 means ours was faster: 30 ms against 40 ms gives 0.75. Only this wall ratio counts
    // towards the aims; the CPU ratio is just printed.
    double ratio = theirs.ms > 0 ? ours.ms / theirs.ms : 0;
    double cpu_ratio = theirs.cpu_ms > 0 ? ours.cpu_ms / theirs.cpu_ms : 0;
    all_met = all_met && ratio < 1;
    std::printf("%-13s %-18s %7.2f ms %7.2f ms %6.2fx %7.2f ms %7.2f ms %6.2fx  %zu/%zu%s\n", shape.name.c_str(),
                shape.query.c_str(), ours.ms, theirs.ms, ratio, ours.cpu_ms, theirs.cpu_ms, cpu_ratio, ours.lines,
                theirs.lines, shape.query == shape.fzf_query ? "" : ("  (fzf: " + shape.fzf_query + ")").c_str());
  }

  // In process, over the cached index.
  file_search::FileSearchIndexes indexes(
      [&paths](const fs::path&) -> fennowick_lib::base::Result<file_search::VaultFileIndex> {
        // The loader ignores the folder it is asked for and builds from the list in memory, so
        // root serves as a mere key here. It holds paths by reference, which is declared earlier
        // and so outlives indexes.
        return file_search::VaultFileIndex::from_relative_paths(paths);
      });
  (void)indexes.search("bench", root, "", kPaletteLimit);
  auto queries = search_queries(paths);
  auto single = search_all(indexes, root, queries, 3);
  double median = percentile(single.per_query, 0.5);
  double p99 = percentile(single.per_query, 0.99);
  all_met = all_met && median < kMedianAimMs && p99 < kP99AimMs;
  std::printf(
      "\nIn process, %zu queries x 3 over %zu cached paths (limit %zu): median %.2f ms, p99 %.2f ms, max %.2f ms"
      " (aim: median < %.0f ms, p99 < %.0f ms);\n  CPU time of the searching thread: median %.2f ms, p99 %.2f ms\n",
      queries.size(), count, kPaletteLimit, median, p99, percentile(single.per_query, 1.0), kMedianAimMs, kP99AimMs,
      percentile(single.cpu_per_query, 0.5), percentile(single.cpu_per_query, 0.99));

  // Four windows at once: the matcher is shared, so their rankings take turns.
  std::vector<Latencies> windows(4);
  std::vector<std::thread> threads;
  auto start = Clock::now();
  // The vector has its four elements before the first thread starts and is not resized, so each
  // thread can store its result in its own element without a lock. The results are read only after
  // the joins.
  for (auto& window : windows) {
    threads.emplace_back([&] { window = search_all(indexes, root, queries, 3); });
  }
  for (auto& thread : threads) thread.join();
  double wall = ms_since(start);
  std::vector<double> together;
  for (const auto& window : windows) together.insert(together.end(), window.per_query.begin(), window.per_query.end());
  std::printf(
      "Four windows at once, each the same %zu queries x 3: median %.2f ms, p99 %.2f ms per query; "
      "%.0f ms in all (one window alone: %.0f ms)\n",
      queries.size(), percentile(together, 0.5), percentile(together, 0.99), wall, single.wall_ms);

  if (!skip_build) {
    fs::path vault = root / "vault";
    make_vault(vault, paths);
    std::vector<double> times;
    std::size_t memory = 0;
    std::size_t resident_growth = 0;
    // At least three builds even for few runs: 7 runs give 3, and 20 give 10.
    for (int run = 0; run < std::max(3, runs / 2); ++run) {
      std::size_t before = resident_bytes();
      auto began = Clock::now();
      auto built = file_search::VaultFileIndex::build(vault);
      times.push_back(ms_since(began));
      // Each generated path must turn up as a note, or the time would belong to a different amount
      // of work.
      if (!built || built->size() != count) {
        std::fprintf(stderr, "the build found %zu notes\n", built ? built->size() : 0);
        return 1;
      }
      memory = built->memory_bytes();
      // Only the first build shows the growth, as later ones can reuse memory that earlier ones
      // gave back. The index is still alive here, so its pages are included.
      if (run == 0) resident_growth = resident_bytes() - before;
    }
    std::printf(
        "\nIndex build of a vault of %zu notes on disk (warm cache): median %.1f ms; the index holds %.1f MiB"
        " (%.0f bytes a note), the first build grew the process by %.1f MiB\n",
        count, percentile(times, 0.5), static_cast<double>(memory) / (1 << 20),
        static_cast<double>(memory) / static_cast<double>(count), static_cast<double>(resident_growth) / (1 << 20));
  }

  // With an error code the removal does not throw, so a leftover folder cannot keep the verdict
  // from being printed.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  std::printf("\naims (faster than fzf on every shape; in-process median and p99): %s\n", all_met ? "met" : "NOT met");
  return 0;
}
