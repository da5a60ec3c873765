// The file tree's commands and the vault watcher on generated vaults, with a warm cache:
//   list_folder_contents of a 5,000-entry folder, its first page, the same page and a page of notes
//   from the kept listing;
//   get_folder_stats of a 100,000-entry vault next to `find` over the same tree with .git and
//   .fennowick pruned (aim: at most 1.2x);
//   the watcher's set-up for 20,000 folders, the time from an outside write to its event (aim:
//   under 50 ms), and the CPU time the watcher spends on a burst of 10,000 new notes.
//
//   fennowick_notes_bench [--runs 7] [--keep]

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "features/notes/folder_contents.hpp"
#include "features/notes/folder_stats.hpp"
#include "features/watcher/registry.hpp"
#include "features/watcher/service.hpp"
#include "features/workspace/service.hpp"
#include "shared/storage/files.hpp"
#include "support/fake_app.hpp"

namespace fs = std::filesystem;
namespace notes = fennowick_lib::features::notes::service;
namespace watcher = fennowick_lib::features::watcher;
using fennowick_lib::bench::Clock;
using fennowick_lib::bench::median;
using fennowick_lib::bench::seconds_since;
using fennowick_lib::bench::touch;
using fennowick_lib::test_support::FakeApp;

namespace {

// Measures folder listing, folder statistics and the vault watcher, each on a vault of its own
// that is generated under one scratch folder. The listing and watcher parts register their vault
// with a fake app first, while the statistics part needs only the path. In the watcher part the
// app's emit callback and the measuring thread meet in an EventCounter, whose mutex guards what
// they share. The aims are only printed; the exit status depends on whether the statistics agree
// with find.
constexpr double kStatsAim = 1.2;
// Held against the slowest of the 50 writes, not their median.
constexpr double kLatencyAimMs = 50;

// The 4,500 notes and 500 subfolders are the 5,000 direct entries that bench_listing checks for.
// The files inside the subfolders are not part of that total, but give a search for notes
// something to find.
void generate_listing(const fs::path& folder) {
  fs::create_directories(folder);
  for (int i = 0; i < 4'500; ++i) touch(folder / ("note-" + std::to_string(i) + ".md"), "# A note\n\nSome text.\n");
  for (int i = 0; i < 500; ++i) {
    fs::path sub = folder / ("folder-" + std::to_string(i));
    fs::create_directories(sub);
    touch(sub / "inner.png", "png");
    touch(sub / "inner.md", "# Inner\n");
  }
}

// 1,000 folders of 98 notes and an image: 100,000 entries, besides a repository and settings
// folder that both sides skip.
void generate_vault(const fs::path& vault) {
  // The 50 area folders come on top of the 100,000 entries: 1,000 topic folders, 98,000 notes and
  // 1,000 images.
  for (int group = 0; group < 50; ++group) {
    for (int folder = 0; folder < 20; ++folder) {
      fs::path dir = vault / ("area-" + std::to_string(group)) / ("topic-" + std::to_string(folder));
      fs::create_directories(dir);
      touch(dir / "diagram.png", "png");
      for (int i = 0; i < 98; ++i) touch(dir / ("note-" + std::to_string(i) + ".md"), "# Note\n");
    }
  }
  // 5,000 files in 100 folders, enough that a walk entering .git would show in the time as well as
  // in the counts.
  for (int i = 0; i < 100; ++i) {
    fs::path objects = vault / ".git" / "objects" / std::to_string(i);
    fs::create_directories(objects);
    for (int j = 0; j < 50; ++j) touch(objects / std::to_string(j), "blob");
  }
  fs::create_directories(vault / ".fennowick" / "sessions");
  touch(vault / ".fennowick" / "settings.json", "{}");
}

// Makes 20,000 inner folders under 200 outer ones and no files. The latency test later writes into
// d0/e0 to d49/e49, so those must exist.
void generate_folders(const fs::path& vault) {
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < 100; ++j) fs::create_directories(vault / ("d" + std::to_string(i)) / ("e" + std::to_string(j)));
  }
}

// Covers all threads of the process. The two microsecond parts may add up to more than a second;
// 600,000 and 700,000 become 1.3 s by the division.
double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sees only the thread that calls it, so the burst's writer has to take its own reading.
double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Holds the app by reference, so unpacking the struct gives the callers the same app and not a
// copy.
struct Registered {
  FakeApp& app;
  std::string id;
};

// Both registries are handed to the app before the root is registered and before a caller starts a
// watch. The id is derived from the path, and callers pass it on to name the vault.
Registered register_vault(const fs::path& root) {
  FakeApp& app = FakeApp::leaked();
  app.manage_new<fennowick_lib::features::workspace::service::RootRegistry>();
  app.manage_new<watcher::WatcherRegistry>();
  std::string id = fennowick_lib::shared::storage::vault_id_for_path(root.string());
  fennowick_lib::features::workspace::service::register_root(app, id, root);
  return {app, id};
}

// Counts the watcher's events as they come and wakes a waiter.
struct EventCounter {
  // Guards all the fields below, which the emit callback writes while the measuring thread waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t notes_added = 0;
  bool resynced = false;
  // The note path, relative to the vault, whose change event is being timed; empty while none is
  // awaited.
  std::string awaited;
  // Taken in the callback itself, so the time the waiting thread needs to wake up is left out of
  // the latency.
  Clock::time_point awaited_at;
  bool awaited_seen = false;
};

void bench_listing(const fs::path& root, int runs) {
  fs::path vault = root / "listing-vault";
  generate_listing(vault / "big");
  auto [app, id] = register_vault(vault);
  (void)app;
  std::vector<double> first, cached, cached_notes;
  for (int run = 0; run < runs + 1; ++run) {
    // A new cache for each run makes the first call read the folder again, while the two calls
    // after it find the listing this one kept.
    notes::FolderCache cache;
    auto start = Clock::now();
    auto page = notes::list_folder_contents_at(cache, vault, id, "big", 0, 200);
    double cold = seconds_since(start);
    start = Clock::now();
    auto again = notes::list_folder_contents_at(cache, vault, id, "big", 0, 200);
    double warm = seconds_since(start);
    // Past the 500 folders, whose pages probe each subfolder for notes.
    start = Clock::now();
    auto notes_page = notes::list_folder_contents_at(cache, vault, id, "big", 1'000, 200);
    double warm_notes = seconds_since(start);
    // Besides failures this catches a wrong workload: the total must be 4,500 + 500, and the last
    // page must consist of 200 notes, which shows that it lies past the folders.
    if (!page || !again || !notes_page || page->total_count != 5'000 || notes_page->notes.size() != 200) {
      std::fprintf(stderr, "listing failed\n");
      std::exit(1);
    }
    if (run == 0) continue;  // warms the system's caches
    first.push_back(cold);
    cached.push_back(warm);
    cached_notes.push_back(warm_notes);
  }
  std::printf(
      "list_folder_contents, 5,000-entry folder, page of 200: first (folders) %.2f ms, the same from the kept "
      "listing %.2f ms, a page of notes from the kept listing %.2f ms\n",
      median(first) * 1000, median(cached) * 1000, median(cached_notes) * 1000);
}

bool bench_stats(const fs::path& root, int runs) {
  fs::path vault = root / "stats-vault";
  generate_vault(vault);
  // Pruned folders are neither entered nor printed, as -print applies only to the other side of
  // -o. The quotes keep the path a single word for the shell.
  std::string command = "find '" + vault.string() + "' \\( -name .git -o -name .fennowick \\) -prune -o -print | wc -l";
  std::vector<double> ours, theirs;
  unsigned long long found = 0;
  notes::FolderStats stats;
  for (int run = 0; run < runs + 1; ++run) {
    auto start = Clock::now();
    stats = notes::folder_stats_at(vault);
    double a = seconds_since(start);
    start = Clock::now();
    found = fennowick_lib::bench::run_counting(command);
    double b = seconds_since(start);
    // The first round only warms the file system's caches for both sides.
    if (run == 0) continue;
    ours.push_back(a);
    theirs.push_back(b);
  }
  // Compares the medians, not single pairs of runs: 55 ms against 50 ms gives 1.1, within the aim.
  double ratio = median(ours) / median(theirs);
  // find prints the vault itself too.
  bool agree = stats.note_count + stats.folder_count + 1000 + 1 == found;
  std::printf(
      "get_folder_stats, 100,000 entries: %.2f ms; find with .git and .fennowick pruned: %.2f ms; %.2fx "
      "(aim %.1fx: %s)%s\n",
      median(ours) * 1000, median(theirs) * 1000, ratio, kStatsAim, ratio <= kStatsAim ? "met" : "NOT met",
      agree ? "" : "  (counts differ)");
  // The counts agree when 98,000 notes and 1,050 folders, plus the 1,000 images and the vault
  // itself, equal the 100,051 lines find prints.
  return agree;
}

void bench_watcher(const fs::path& root, int runs) {
  fs::path vault = root / "watch-vault";
  generate_folders(vault);
  auto [app, id] = register_vault(vault);
  std::vector<double> setups;
  // Here the first run counts too. The window is forgotten after each run but the last, so each
  // set-up starts anew and the last watch stays in place for the tests below.
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    if (auto watched = watcher::service::watch_vault_sync(app, "main", id); !watched) {
      std::fprintf(stderr, "watch failed: %s\n", watched.error().c_str());
      std::exit(1);
    }
    setups.push_back(seconds_since(start));
    if (run + 1 < runs) watcher::service::forget_window(app, "main");
  }
  std::printf("watcher set-up, 20,000 folders: %.1f ms\n", median(setups) * 1000);

  // The callback keeps its own share of the counter, so the counter stays valid for as long as the
  // app holds the callback, even after this function returns.
  auto counter = std::make_shared<EventCounter>();
  app.on_emit([counter](const fennowick_lib::test_support::EmittedEvent& event) {
    std::lock_guard lock(counter->mutex);
    const auto& type = event.payload["type"];
    if (type == "note_added") ++counter->notes_added;
    if (type == "vault_resynced") counter->resynced = true;
    if (!counter->awaited.empty() && type == "note_changed_externally" &&
        event.payload["note_path"] == counter->awaited) {
      counter->awaited_at = Clock::now();
      counter->awaited_seen = true;
    }
    counter->changed.notify_all();
  });

  std::vector<double> latencies;
  for (int i = 0; i < 50; ++i) {
    std::string name = "d" + std::to_string(i) + "/e" + std::to_string(i) + "/latency.md";
    {
      // The name is set before the file is written; otherwise the event could arrive first and go
      // unrecognised, and the wait would not end.
      std::lock_guard lock(counter->mutex);
      counter->awaited = name;
      counter->awaited_seen = false;
    }
    auto start = Clock::now();
    touch(vault / name, "# Latency\n");
    // The event may already have come by now. The wait checks awaited_seen before it sleeps, so an
    // early event is not missed.
    std::unique_lock lock(counter->mutex);
    counter->changed.wait(lock, [&] { return counter->awaited_seen; });
    latencies.push_back(std::chrono::duration<double>(counter->awaited_at - start).count());
  }
  std::vector<double> sorted = latencies;
  // Sorted only to reach the slowest sample at the end; median sorts a copy of its own.
  std::sort(sorted.begin(), sorted.end());
  std::printf("watcher latency, outside write to event: median %.2f ms, slowest %.2f ms (aim under %.0f ms: %s)\n",
              median(latencies) * 1000, sorted.back() * 1000, kLatencyAimMs,
              sorted.back() * 1000 < kLatencyAimMs ? "met" : "NOT met");

  {
    // Drops whatever additions the latency test caused, so that the burst is counted from zero.
    std::lock_guard lock(counter->mutex);
    counter->notes_added = 0;
  }
  // The folder is made before the CPU reading and the clock start, so creating it is not charged
  // to the burst.
  fs::create_directories(vault / "burst");
  double cpu_before = process_cpu_seconds();
  double writer_cpu = 0;
  auto start = Clock::now();
  // The writes run in a thread of their own, so their CPU time can be read apart from the
  // watcher's and subtracted. A thread's clock starts at zero, so the one reading at its end
  // covers all the writes.
  std::thread writer([&] {
    for (int i = 0; i < 10'000; ++i) touch(vault / "burst" / ("n" + std::to_string(i) + ".md"), "x");
    writer_cpu = thread_cpu_seconds();
  });
  writer.join();
  {
    std::unique_lock lock(counter->mutex);
    // An overflow replaces single events by a resync, so the count might then stay below 10,000;
    // the second condition ends the wait in that case.
    counter->changed.wait(lock, [&] { return counter->notes_added >= 10'000 || counter->resynced; });
  }
  // What remains after the writer's share: 900 ms for the process and 600 ms for the writer leave
  // 300 ms. The emit callback's own work is included in it.
  double watcher_cpu = process_cpu_seconds() - cpu_before - writer_cpu;
  std::printf("watcher burst of 10,000 new notes: %.1f ms CPU in the watcher, all reported after %.1f ms%s\n",
              watcher_cpu * 1000, seconds_since(start) * 1000,
              counter->resynced ? " (queue overflowed: resynced)" : "");
  // Ends the window's watch before main deletes the vault's folders.
  watcher::service::forget_window(app, "main");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--notes" && i + 1 < argc) {
      ++i;  // the vault walk benchmark's option
    } else {
      std::fprintf(stderr, "usage: %s [--runs 7] [--keep]\n", argv[0]);
      return 2;
    }
  }
  fs::path root = fennowick_lib::bench::scratch_folder("fennowick-notes-bench");
  std::printf("File tree and watcher, median of %d warm runs\n", runs);
  bench_listing(root, runs);
  bool agree = bench_stats(root, runs);
  bench_watcher(root, runs);
  // The folder's name is chosen at run time, so it is printed when the vaults are kept.
  if (keep) {
    std::printf("vaults kept in %s\n", root.c_str());
  } else {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  return agree ? 0 : 1;
}
