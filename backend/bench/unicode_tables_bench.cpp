// Pasting a large terminal table: `convert_unicode_tables` on a box table of 10,000 rows, through
// the command table as a page calls it (request body parsed, task and blocking pool, answer
// written as JSON), next to the conversion library alone on the same text.
//
//   fennowick_unicode_tables_bench [--rows 10000] [--runs 7]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "base/json/parse.hpp"
#include "bench_support.hpp"
#include "quillgrid/parser.hpp"
#include "support/fake_app.hpp"
#include "support/waiting_responder.hpp"

using fennowick_lib::base::json::Json;
using fennowick_lib::bench::Clock;
using fennowick_lib::bench::median;
using fennowick_lib::bench::seconds_since;
namespace ipc = fennowick_lib::platform::ipc;

namespace {

constexpr double kAimMs = 50;

// A query result as a database shell draws it: a header under a rule, then one line per row;
// with `rule_between_rows` every row sits between rules of its own.
std::string box_table(std::size_t rows, bool rule_between_rows) {
  const std::string rule = "├──────┼──────────────┼──────────────────────────┼──────────┤\n";
  std::string text = "┌──────┬──────────────┬──────────────────────────┬──────────┐\n";
  text += "│ id   │ name         │ email                    │ amount   │\n" + rule;
  for (std::size_t row = 0; row < rows; ++row) {
    std::string id = std::to_string(row);
    text += "│ " + id + std::string(5 - std::min<std::size_t>(id.size(), 4), ' ') + "│ customer " + id + " │ someone" +
            id + "@example.org │ " + std::to_string(row * 37 % 10'000) + ".50 │\n";
    if (rule_between_rows && row + 1 < rows) text += rule;
  }
  return text + "└──────┴──────────────┴──────────────────────────┴──────────┘\n";
}

double time_library(const std::string& text, int runs, std::size_t& body_rows) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    auto parsed = quillgrid::parser::convert_with_options(text, true, quillgrid::parser::kContinuationLines);
    times.push_back(seconds_since(start));
    body_rows = parsed.body_rows;
  }
  return median(times);
}

// The share of the command channel's JSON reader: the request body alone.
double time_body_parse(const std::string& body, int runs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    auto parsed = fennowick_lib::base::json::parse(body);
    times.push_back(seconds_since(start));
    if (!parsed) std::abort();
  }
  return median(times);
}

// From the request body's bytes to the answer's bytes, the way the shell carries a command.
double time_command(fennowick_lib::platform::AppHandle& app, const std::string& body, int runs, bool& answered) {
  std::vector<double> times;
  answered = true;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    ipc::InvokeRequest request;
    request.command = "convert_unicode_tables";
    request.payload = fennowick_lib::base::json::parse(body).value();
    request.window_label = "main";
    auto responder = std::make_shared<fennowick_lib::test_support::WaitingResponder>();
    request.responder = responder;
    fennowick_lib::app::dispatch_command(app, request);
    auto answer = responder->wait();
    std::string written = answer ? answer->second.dump(-1, ' ', false, Json::error_handler_t::replace) : "";
    times.push_back(seconds_since(start));
    answered = answered && answer && answer->first && written.size() > 2;
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = 10'000;
  int runs = 7;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rows" && i + 1 < argc) {
      rows = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--rows 10000] [--runs 7]\n", argv[0]);
      return 2;
    }
  }

  auto& app = fennowick_lib::test_support::FakeApp::leaked();
  std::printf("convert_unicode_tables on a box table of %zu rows, median of %d runs\n", rows, runs);
  std::printf("%-18s  %9s  %12s  %12s  %12s  %s\n", "table", "size", "command", "library", "body parse", "rows");
  bool ok = true;
  bool within_aim = true;
  for (bool rule_between_rows : {false, true}) {
    std::string text = box_table(rows, rule_between_rows);
    std::string body = Json{{"tables", Json::array({text})}}.dump();
    std::size_t body_rows = 0;
    bool answered = false;
    time_library(text, 1, body_rows);
    time_command(app, body, 1, answered);
    double library = time_library(text, runs, body_rows);
    double command = time_command(app, body, runs, answered);
    double parse = time_body_parse(body, runs);
    bool right = answered && body_rows == rows;
    ok = ok && right;
    within_aim = within_aim && command * 1000 <= kAimMs;
    std::printf("%-18s  %6.2f MB  %9.2f ms  %9.2f ms  %9.2f ms  %zu%s\n",
                rule_between_rows ? "rule between rows" : "header rule only", text.size() / 1e6, command * 1000,
                library * 1000, parse * 1000, body_rows, right ? "" : "  (wrong answer)");
  }
  std::printf("aim: the command under %.0f ms: %s\n", kAimMs, within_aim ? "met" : "NOT met");
  return ok ? 0 : 1;
}
