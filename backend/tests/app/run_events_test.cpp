/*
 * Checks how command-line arguments, file URLs, run-loop events and a second launch turn into
 * paths to open or windows to show. The URL and argument tests call plain functions, while the
 * others drive the handlers with a FakeApp and read the outcome from captured log lines and the
 * fake's recorded actions. One RunEventState is passed through a sequence of events, so its ready
 * flag and pending paths carry over and the order of calls matters. The last test starts this
 * binary again as a child process, because the ready handler also reads the real command line.
 */
#include "app/run_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_info.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace app = fennowick_lib::app;
namespace platform = fennowick_lib::platform;
namespace run_event = fennowick_lib::platform::run_event;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::FakeWindow;
using fennowick_lib::test_support::LogCapture;
using fennowick_lib::test_support::TempFolder;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr const char* app_target = "fennowick_lib::app";
// The warning a path that cannot be routed leaves. Paths that do not exist fail with the full
// path they were resolved to, which shows what was routed, in which order and against which folder.
std::string could_not_open(const std::string& path, const std::string& error) {
  return "WARN Could not open " + path + ": " + error;
}
// Pairs with could_not_open, which takes the path as it was given. For "x.md" launched in /home/e
// the warning names x.md first and not_found:/home/e/x.md after it.
std::string missing(const std::string& resolved) { return "not_found:" + resolved; }

platform::RunEvent opened_event(std::vector<std::string> urls) { return run_event::Opened{std::move(urls)}; }

// The first element goes whatever it holds, and an empty list gives an empty result. Only the
// first character decides about the rest, so " -v" and "a-b.md" stay. An option takes no value
// with it: b.md after -v is still a path. Empty strings and duplicates are kept, in order.
TEST(PathsFromArgv, DropsTheProgramAndEveryArgumentStartingWithADash) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{}, {}},
      {{"fennowick"}, {}},
      {{"fennowick", "notes/a.md", "-v", "b.md"}, {"notes/a.md", "b.md"}},
      {{"fennowick", "--"}, {}},
      {{"fennowick", "-"}, {}},
      {{"fennowick", ""}, {""}},
      {{"fennowick", "--verbose", "-x", "c.md", "c.md"}, {"c.md", "c.md"}},
      {{"fennowick", "PDF", "out.pdf"}, {"PDF", "out.pdf"}},
      {{"fennowick", " -v", "a-b.md"}, {" -v", "a-b.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::paths_from_argv(c.args), c.paths) << testing::PrintToString(c.args);
}

// The host must be empty or exactly "localhost" in lower case, and a path must follow it. Query
// and fragment are cut at whichever of ? and # comes first. A malformed escape stays as written:
// in 50%25%zz the %25 becomes % and %zz is left, giving 50%%zz. An encoded NUL is refused, since a
// C string would end there and name another file.
TEST(FileUrlToPath, ConvertsLocalFileUrlsOnly) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///Users/me/a%20b.md", "/Users/me/a b.md"},
      {"file://localhost/Users/me/x.md", "/Users/me/x.md"},
      {"file:///", "/"},
      {"file:///a//b/", "/a//b/"},
      {"file:///caf%C3%A9/%E2%9C%93.md", "/café/✓.md"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///50%25%zz", "/50%%zz"},
      {"file:///notes/a.md?line=3#top", "/notes/a.md"},
      {"file:///notes/a.md#x?y", "/notes/a.md"},
      {"file://server/share/x.md", std::nullopt},
      {"file://LOCALHOST/x", std::nullopt},
      {"file://localhost.example/x", std::nullopt},
      {"file://127.0.0.1/x", std::nullopt},
      {"file://[::1]/x", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:notes/a.md", std::nullopt},
      {"notes/a.md", std::nullopt},
      {"", std::nullopt},
      {"file:///a%00b.md", std::nullopt},
      {"file:///a/%00", std::nullopt},
      // The scheme is not examined.
      {"https:///srv/x.md", "/srv/x.md"},
      {"custom://localhost/y.md", "/y.md"},
      {"mailto:me@example.org", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app::file_url_to_path(c.url), c.path) << c.url;
  // Bytes that are no UTF-8 come through as bytes; the run-event handler makes text of them.
  EXPECT_EQ(app::file_url_to_path("file:///%FF.md"), std::string("/\xFF.md"));
}

TEST(RunEvents, TheLastWindowClosingEndsTheAppAsAnExitWithACodeDoes) {
  LogCapture log;
  FakeApp handle;
  app::RunEventState state;

  // Without a code the request means that the last window closed. The handler must leave prevented
  // false, which is read back from the same event object after the call.
  platform::RunEvent last_window_closed = run_event::ExitRequested{};
  app::on_run_event(handle, last_window_closed, state);
  EXPECT_FALSE(std::get<run_event::ExitRequested>(last_window_closed).prevented);
  EXPECT_THAT(log.lines_of(app_target), ElementsAre("INFO Last window closed; the app exits"));

  // Zero is tried as well because it is still a code: taking it for "no code" would log the
  // last-window line again and break the count below.
  for (int code : {0, 1}) {
    platform::RunEvent quit = run_event::ExitRequested{code};
    app::on_run_event(handle, quit, state);
    EXPECT_FALSE(std::get<run_event::ExitRequested>(quit).prevented) << code;
  }
  platform::RunEvent ended = run_event::Exit{};
  app::on_run_event(handle, ended, state);
  EXPECT_EQ(log.lines_of(app_target).size(), 1u);
  EXPECT_THAT(handle.actions(), IsEmpty());
}

// The fake is a leaked one because that thread may still use it after the test returns, when a
// local object would be gone.
TEST(RunEvents, OpenedFilesQueueUntilReadyThenOpenAtOnce) {
  LogCapture log;
  // The ready handler starts the main window's reveal timer on a detached thread.
  FakeApp& handle = FakeApp::leaked();
  handle.add_window("main");
  app::RunEventState state;

  // Two of the four URLs yield paths. The other two name a foreign host and are dropped without a
  // warning.
  auto early = opened_event(
      {"file:///Users/me/a%20b.md", "https://example.org/", "file://server/x.md", "file://localhost/Users/me/x.md"});
  app::on_run_event(handle, early, state);
  // The byte FF is not valid UTF-8, so it is queued as the replacement character U+FFFD, the bytes
  // EF BF BD.
  auto second = opened_event({"file:///tmp/%FF.md"});
  app::on_run_event(handle, second, state);
  EXPECT_FALSE(state.ready);
  EXPECT_EQ(state.pending_paths,
            (std::vector<std::string>{"/Users/me/a b.md", "/Users/me/x.md", "/tmp/\xEF\xBF\xBD.md"}));
  EXPECT_THAT(log.lines_of(app_target), IsEmpty()) << "nothing is routed before the loop is ready";

  platform::RunEvent ready = run_event::Ready{};
  app::on_run_event(handle, ready, state);
  EXPECT_TRUE(state.ready);
  EXPECT_THAT(state.pending_paths, IsEmpty());
  // The test runner's own arguments all begin with "-", so only the queued paths are routed.
  EXPECT_THAT(log.lines_of(app_target),
              ElementsAre(could_not_open("/Users/me/a b.md", missing("/Users/me/a b.md")),
                          could_not_open("/Users/me/x.md", missing("/Users/me/x.md")),
                          could_not_open("/tmp/\xEF\xBF\xBD.md", missing("/tmp/\xEF\xBF\xBD.md"))));

  // Once ready is set, a path is routed at once and never enters the queue. One of these two URLs
  // is local, so the log grows from three lines to four.
  auto late = opened_event({"file:///late.md", "file://elsewhere/y.md"});
  app::on_run_event(handle, late, state);
  EXPECT_THAT(state.pending_paths, IsEmpty());
  EXPECT_EQ(log.lines_of(app_target).back(), could_not_open("/late.md", missing("/late.md")));
  EXPECT_EQ(log.lines_of(app_target).size(), 4u);
}

TEST(RunEvents, ReopenOpensAnEmptyWindowOnlyWhenNoneIsVisible) {
  LogCapture log;
  FakeApp& handle = FakeApp::leaked();
  app::RunEventState state;

  platform::RunEvent visible = run_event::Reopen{true};
  app::on_run_event(handle, visible, state);
  EXPECT_THAT(handle.actions(), IsEmpty());

  platform::RunEvent none_visible = run_event::Reopen{false};
  app::on_run_event(handle, none_visible, state);
  EXPECT_THAT(handle.actions(), ElementsAre("create main"));
  ASSERT_TRUE(handle.window("main").has_value());
  EXPECT_THAT(log.lines_of(app_target), IsEmpty());

  // A main window exists by now, yet the handler tries to create another, so an existing window
  // alone does not stop it. The failure ends as a warning.
  handle.fail_create_window("the display is gone");
  app::on_run_event(handle, none_visible, state);
  EXPECT_THAT(log.lines_of(app_target), ElementsAre("WARN Could not open a window on reopen: the display is gone"));
}

// Relative paths resolve against the folder passed in, not that of the running process, and
// absolute ones ignore it. The warnings follow argument order.
TEST(SecondInstance, RoutesItsPathsAgainstItsOwnWorkingFolder) {
  LogCapture log;
  FakeApp handle;
  handle.add_window("main", FakeWindow{.visible = true});
  app::on_second_instance(handle, {"/usr/bin/fennowick", "x.md", "-v", "/abs/y.md", "sub/z.md"}, "/home/e");
  EXPECT_THAT(log.lines_of(app_target), ElementsAre(could_not_open("x.md", missing("/home/e/x.md")),
                                                    could_not_open("/abs/y.md", missing("/abs/y.md")),
                                                    could_not_open("sub/z.md", missing("/home/e/sub/z.md"))));
  EXPECT_THAT(handle.actions(), IsEmpty()) << "routing paths focuses nothing by itself";
}

// The settings window is visible and was added first, but it is no document window. w1 is picked
// although w2 was added before it, so "first" is not the order of adding. The lone "--" counts as
// no path.
TEST(SecondInstance, WithoutPathsFocusesTheFirstDocumentWindow) {
  LogCapture log;
  FakeApp handle;
  handle.add_window("settings", FakeWindow{.visible = true});
  handle.add_window("w2", FakeWindow{.minimized = true});
  handle.add_window("w1");
  app::on_second_instance(handle, {"/usr/bin/fennowick", "--"}, "/home/e");
  EXPECT_THAT(handle.actions(), ElementsAre("unminimize w1", "show w1", "focus w1"));
  EXPECT_THAT(log.lines_of(app_target), IsEmpty());
}

TEST(SecondInstance, WithoutPathsOrDocumentWindowsOpensAnEmptyOne) {
  LogCapture log;
  FakeApp& handle = FakeApp::leaked();
  handle.add_window("settings", FakeWindow{.visible = true});
  app::on_second_instance(handle, {"/usr/bin/fennowick"}, "/home/e");
  EXPECT_THAT(handle.actions(), ElementsAre("create main"));

  FakeApp& failing = FakeApp::leaked();
  failing.fail_create_window("no display");
  app::on_second_instance(failing, {"/usr/bin/fennowick"}, "/");
  // Both apps share this log, so the single line also shows that the successful creation above
  // logged nothing.
  EXPECT_THAT(log.lines_of(app_target), ElementsAre("WARN Could not focus a window: no display"));
}

// Runs in a child process started by the next test, with real command-line arguments.
TEST(RunEventsChild, DISABLED_ReadyRoutesTheCommandLineThenTheQueuedPaths) {
  LogCapture log;
  FakeApp& handle = FakeApp::leaked();
  handle.add_window("main");
  app::RunEventState state;
  // Queued before ready, yet expected last in the log: the command line goes first.
  auto early = opened_event({"file:///queued/one.md", "file:///queued/two.md"});
  app::on_run_event(handle, early, state);
  platform::RunEvent ready = run_event::Ready{};
  app::on_run_event(handle, ready, state);

  std::string cwd = platform::current_directory();
  // The empty argument resolves to the working folder itself, which exists, so its error is "is
  // not a file" rather than not_found.
  EXPECT_THAT(log.lines_of(app_target),
              ElementsAre(could_not_open("notes/a.md", missing(cwd + "/notes/a.md")),
                          could_not_open("b.md", missing(cwd + "/b.md")), could_not_open("", cwd + " is not a file"),
                          could_not_open("/queued/one.md", missing("/queued/one.md")),
                          could_not_open("/queued/two.md", missing("/queued/two.md"))));
}

TEST(RunEvents, ReadyRoutesTheCommandLineThenTheQueuedPaths) {
  TempFolder launch_folder;
  // Resolved here because inside the shell the link would name the shell. The result is an
  // absolute path, so it still holds after the cd.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The '' hands over a real empty argument, and 2>&1 is needed because popen reads standard
  // output alone.
  std::string command = "cd '" + launch_folder.path().string() + "' && '" + self +
                        "' --gtest_also_run_disabled_tests "
                        "--gtest_filter=RunEventsChild.DISABLED_ReadyRoutesTheCommandLineThenTheQueuedPaths "
                        "notes/a.md -v b.md '' 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, read);
  // The output has been read to its end by now, so the child cannot block on a full pipe while
  // pclose waits. The result is a wait status, hence WIFEXITED before WEXITSTATUS.
  int status = ::pclose(child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // A filter that matches no test can also exit with 0, so this line proves that the child test
  // really ran.
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace
