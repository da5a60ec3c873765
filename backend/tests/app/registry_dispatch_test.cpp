/*
 * Tests how a command registry turns a request into an answer, first with small made-up commands
 * and then with the application's real command table. A test builds a request with
 * invoke_request(), and send() gives it a fresh RecordingResponder and dispatches it. Sync answers
 * can be read at once through answers(), while async ones come from another thread and are waited
 * for with answer_of(). The Reader specializations decode the made-up argument types. The counters
 * body_runs and probe_reads are shared by the whole process, so a test that checks them sets them
 * to zero first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "app/registry.hpp"
#include "base/json/read.hpp"
#include "shared/blocking.hpp"
#include "support/fake_app.hpp"

namespace base = fennowick_lib::base;
namespace app = fennowick_lib::app;
namespace ipc = fennowick_lib::platform::ipc;
namespace json = fennowick_lib::base::json;
namespace shared = fennowick_lib::shared;
using fennowick_lib::platform::AppHandle;
using fennowick_lib::test_support::FakeApp;
using json::Json;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// A record with one required and one optional field, read the way feature records are.
struct Point {
  double x = 0;
  // Stays empty when the member is null, which the "place" command answers as null.
  std::optional<std::string> name;
};

// The JSON spellings are the lower-case "next" and "previous"; "Next" is refused as an unknown
// variant.
enum class Direction { Next, Previous };

// The arguments of the raw-body command.
struct PictureArgs {
  std::string note_path;
  std::string mime_type;
};

// Counts how often its reader runs, to show that arguments after a failing one are not read.
struct Probe {};
std::atomic<int> probe_reads{0};

// A value whose JSON writer fails.
struct Unwritable {};
// Found by argument-dependent lookup when the value is converted to Json, so the failure happens
// after the command body has already returned.
void to_json(Json&, const Unwritable&) { throw std::runtime_error("cannot write an Unwritable"); }

}  // namespace

namespace fennowick_lib::base::json {

// Specializations must stand in the namespace of the primary template, so the unnamed namespace is
// closed before them and reopened after. They also have to come before kinds_registry(), whose
// arg<Point> uses them.
template <>
struct Reader<Point> {
  static Result<Point> read(const Json& value) {
    // "Point" is the name that appears in errors such as "expected struct Point". The order of the
    // member list matters as well: a sequence is read by position, so [2, "by position"] gives x =
    // 2 and name = "by position".
    auto reader = RecordReader::open(value, "Point", {"x", "name"});
    // Each step returns at its first error, so a record with several bad members reports one
    // reason.
    if (!reader) return std::move(reader).take_error();
    auto x = reader->required<double>("x");
    if (!x) return std::move(x).take_error();
    auto name = reader->optional<std::string>("name");
    if (!name) return std::move(name).take_error();
    return Point{*x, std::move(name).value()};
  }
};

template <>
struct Reader<Direction> {
  static Result<Direction> read(const Json& value) {
    // A text outside this list fails with a message that names the accepted spellings, and a value
    // such as 1 fails as a wrong type.
    return read_enum<Direction>(value, {{"next", Direction::Next}, {"previous", Direction::Previous}});
  }
};

template <>
struct Reader<PictureArgs> {
  static Result<PictureArgs> read(const Json& value) {
    // Raw-body commands use this reader for the arguments in the request header; the body itself
    // carries just the bytes.
    auto reader = RecordReader::open(value, "PictureArgs", {"note_path", "mime_type"});
    if (!reader) return std::move(reader).take_error();
    auto note_path = reader->required<std::string>("note_path");
    if (!note_path) return std::move(note_path).take_error();
    auto mime_type = reader->required<std::string>("mime_type");
    if (!mime_type) return std::move(mime_type).take_error();
    return PictureArgs{*note_path, *mime_type};
  }
};

template <>
struct Reader<Probe> {
  static Result<Probe> read(const Json&) {
    // Succeeds whatever the value is, so the counter shows purely whether the registry got as far
    // as reading this argument.
    ++probe_reads;
    return Probe{};
  }
};

}  // namespace fennowick_lib::base::json

namespace {

// Keeps every answer with the thread that gave it; waits for answers from other threads.
class RecordingResponder final : public ipc::Responder {
 public:
  struct Answer {
    bool success;
    Json body;
    std::thread::id thread;
  };

  // Returns a copy made under the lock, so a test can examine it while another thread is still
  // adding answers.
  std::vector<Answer> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

  // Gives the first answer, or nothing once the limit has passed. The predicate is tested before
  // sleeping, so an answer that arrived earlier returns at once, and a spurious wake-up goes back
  // to waiting.
  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, limit, [&] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }

 protected:
  // Runs on whichever thread answers the request and stores that thread's id, which the tests use
  // to tell sync from async delivery. Answers are appended, not replaced, so that a second one to
  // the same request can be noticed.
  void answer(bool success, Json body) override {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(Answer{success, std::move(body), std::this_thread::get_id()});
    }
    // Notifies after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    answered_.notify_all();
  }

 private:
  // Mutable because the const methods answers() and wait() have to lock it, and wait() also waits
  // on the condition variable.
  mutable std::mutex mutex_;
  mutable std::condition_variable answered_;
  std::vector<Answer> answers_;
};

struct Sent {
  // Shared ownership lets the test go on reading the answers while the request holds the same
  // responder.
  std::shared_ptr<RecordingResponder> responder;
  // What dispatch() returned: whether the registry knew the command, not whether the command
  // succeeded. A request with bad arguments is still handled.
  bool handled;
};

ipc::InvokeRequest invoke_request(std::string command, ipc::Payload payload, std::string window = "main") {
  // The responder is left unset here. send() fills it in, and tests that call
  // app::dispatch_command() do so themselves.
  ipc::InvokeRequest invoke;
  invoke.command = std::move(command);
  invoke.payload = std::move(payload);
  invoke.window_label = std::move(window);
  return invoke;
}

// Takes the request by value, so setting the responder does not touch the caller's request, and
// each call gets a responder of its own.
Sent send(const app::Registry& registry, AppHandle& handle, ipc::InvokeRequest invoke) {
  auto responder = std::make_shared<RecordingResponder>();
  invoke.responder = responder;
  bool handled = registry.dispatch(handle, invoke);
  return Sent{responder, handled};
}

// The one answer of a request, waited for when it comes from a task.
RecordingResponder::Answer answer_of(const Sent& sent) {
  // Works for both kinds of command: a sync answer is already stored, so wait() returns without
  // delay.
  auto answer = sent.responder->wait();
  // Throwing ends the calling test with a clear message instead of reading an empty optional.
  if (!answer) throw std::runtime_error("the request was never answered");
  return *answer;
}

// The state object of "who_calls". A test registers it with manage_new<Counter>(), and
// app::state<Counter> finds it by its type.
struct Counter {
  std::atomic<int> value{0};
};

// Raised by the bodies of "read_note" and "first_then_probe", so it proves something about those
// two commands alone.
std::atomic<int> body_runs{0};

// One command per argument kind; each answers with what it received.
app::Registry kinds_registry() {
  using app::arg;
  using app::optional_arg;
  app::Registry registry;
  // The descriptors after the lambda supply its parameters in the same order. The payload key is
  // the string given to arg, here "vaultId", and has nothing to do with the parameter name
  // vault_id.
  registry.add_sync(
      "read_note",
      [](AppHandle&, std::string vault_id, std::string note_id) {
        ++body_runs;
        return vault_id + "/" + note_id;
      },
      app::app_handle, arg<std::string>("vaultId"), arg<std::string>("noteId"));
  registry.add_sync(
      "get_settings", [](std::vector<std::string> keys) { return keys; }, arg<std::vector<std::string>>("keys"));
  // The unsigned 64-bit type accepts 0 up to 18446744073709551615, while -1 and 1.5 are refused
  // with different reasons.
  registry.add_sync(
      "list_page", [](std::uint64_t offset) { return offset; }, arg<std::uint64_t>("offset"));
  registry.add_sync(
      "at_x", [](double x) { return x; }, arg<double>("x"));
  // Taking plain Json accepts any value, including null. A missing key still fails, so null and
  // absent stay distinct for this command.
  registry.add_sync(
      "set_setting",
      [](Json value) {
        return Json{{"stored", value}};
      },
      arg<Json>("value"));
  // Unlike plain Json, json::Object refuses anything but a map: both null and [1] fail with
  // "expected a map".
  registry.add_sync(
      "set_settings", [](json::Object entries) { return entries.value; }, arg<json::Object>("entries"));
  registry.add_sync(
      "open_file_path",
      [](std::string path, std::optional<std::string> cwd) {
        // An absent cwd is written out as null, so the answer shows what the body received. A
        // missing key and an explicit null both end up here as an empty optional.
        return Json{{"path", path}, {"cwd", cwd ? Json(*cwd) : Json(nullptr)}};
      },
      arg<std::string>("path"), optional_arg<std::string>("cwd"));
  registry.add_sync(
      "place",
      [](Point point) {
        return Json{{"x", point.x}, {"name", point.name ? Json(*point.name) : Json(nullptr)}};
      },
      arg<Point>("point"));
  registry.add_sync(
      "focus_adjacent_window", [](Direction direction) { return direction == Direction::Next ? "next" : "previous"; },
      arg<Direction>("direction"));
  // The string is declared before the probe, so a missing "first" must stop the reading before
  // Probe's reader runs.
  registry.add_sync(
      "first_then_probe",
      [](std::string, Probe) {
        ++body_runs;
        return nullptr;
      },
      arg<std::string>("first"), arg<Probe>("second"));
  // None of these three parameters comes from the payload: the application handle, the calling
  // window and the managed state object are all injected.
  registry.add_sync(
      "who_calls",
      [](AppHandle& handle, const ipc::CallingWindow& window, Counter& counter) {
        ++counter.value;
        return Json{{"window", window.label}, {"windows", handle.window_labels()}, {"count", counter.value.load()}};
      },
      app::app_handle, app::calling_window, app::state<Counter>);
  // A successful Status carries no value and is answered as null; so is the empty optional of the
  // next command.
  registry.add_sync("nothing", [] { return base::Status(); });
  registry.add_sync("maybe_nothing", [] { return std::optional<std::string>(); });
  // An error returned by a body becomes a failed answer with exactly this text, without a prefix.
  registry.add_sync("refuse", [] { return base::Result<int>(base::fail("not_found:notes/a.md")); });
  registry.add_sync("unwritable", [] { return Unwritable{}; });
  // raw_body combines two sources: the arguments come from a request header and the bytes from the
  // payload. The body returns both, so that a test can see each part arrive.
  registry.add_async(
      "write_picture",
      [](AppHandle&, shared::ipc::RawRequest<PictureArgs> raw) {
        return Json{{"note_path", raw.args.note_path}, {"mime_type", raw.args.mime_type}, {"bytes", raw.bytes}};
      },
      app::app_handle, app::raw_body<PictureArgs>);
  return registry;
}

// The text may be any JSON, not just an object; several cases pass arrays, strings or null to see
// how the registry treats them.
Json object(std::string_view text) { return Json::parse(text); }

TEST(RegistryDispatch, DecodesEveryArgumentKind) {
  FakeApp handle;
  handle.add_window("main");
  handle.add_window("w1");
  handle.manage_new<Counter>();
  auto registry = kinds_registry();
  struct Case {
    const char* command;
    const char* payload;
    const char* answer;
  };
  // Notable cases are the largest 64-bit value, which must not be rounded through a double, a
  // whole number given for a double, and a record written as a sequence. The last two rows show
  // that a command without payload arguments accepts any payload, even null.
  const Case cases[] = {
      {"read_note", R"({"vaultId": "v1", "noteId": "a.md"})", R"("v1/a.md")"},
      {"get_settings", R"({"keys": ["theme", "zoom"]})", R"(["theme","zoom"])"},
      {"get_settings", R"({"keys": []})", R"([])"},
      {"list_page", R"({"offset": 0})", "0"},
      {"list_page", R"({"offset": 18446744073709551615})", "18446744073709551615"},
      {"at_x", R"({"x": -2.5})", "-2.5"},
      {"at_x", R"({"x": 7})", "7.0"},
      {"set_setting", R"({"value": null})", R"({"stored":null})"},
      {"set_setting", R"({"value": {"a": [1, "b"]}})", R"({"stored":{"a":[1,"b"]}})"},
      {"set_settings", R"({"entries": {"b": 1, "a": null}})", R"({"b":1,"a":null})"},
      {"set_settings", R"({"entries": {}})", R"({})"},
      {"open_file_path", R"({"path": "a.md", "cwd": "/home/me"})", R"({"path":"a.md","cwd":"/home/me"})"},
      {"open_file_path", R"({"path": "a.md"})", R"({"path":"a.md","cwd":null})"},
      {"open_file_path", R"({"path": "a.md", "cwd": null})", R"({"path":"a.md","cwd":null})"},
      {"place", R"({"point": {"x": 1.5, "name": "p"}})", R"({"x":1.5,"name":"p"})"},
      {"place", R"({"point": {"x": 1, "name": null}})", R"({"x":1.0,"name":null})"},
      {"place", R"({"point": [2, "by position"]})", R"({"x":2.0,"name":"by position"})"},
      {"focus_adjacent_window", R"({"direction": "previous"})", R"("previous")"},
      // Members nobody asks for are ignored.
      {"read_note", R"({"noteId": "b.md", "vaultId": "v2", "vault_id": "x", "extra": [1]})", R"("v2/b.md")"},
      {"nothing", R"({})", "null"},
      {"maybe_nothing", R"(null)", "null"},
  };
  for (const auto& c : cases) {
    auto sent = send(registry, handle, invoke_request(c.command, object(c.payload)));
    ASSERT_TRUE(sent.handled) << c.command;
    // These commands are all sync, so their answers are complete by the time send() returns and no
    // waiting is needed.
    auto answers = sent.responder->answers();
    ASSERT_EQ(answers.size(), 1u) << c.command << " " << c.payload;
    EXPECT_TRUE(answers[0].success) << c.command << " " << c.payload << ": " << answers[0].body.dump();
    // Both sides are compared as parsed JSON, so the spacing of the expected text does not matter.
    EXPECT_EQ(answers[0].body, Json::parse(c.answer)) << c.command << " " << c.payload;
  }
}

TEST(RegistryDispatch, ArgumentFailuresNameKeyCommandAndReason) {
  FakeApp handle;
  auto registry = kinds_registry();
  // Other tests in the same process run "read_note" successfully, so a count left over from them
  // would spoil the check at the end.
  body_runs = 0;
  struct Case {
    const char* command;
    ipc::Payload payload;
    const char* failure;
  };
  // Each text is "invalid args `key` for command `name`: " followed by the reason. Objects without
  // the key, arrays, strings and null all count as a missing key, while bytes have a reason of
  // their own even when empty. When both keys are absent, the one declared first, vaultId, is
  // named.
  const Case cases[] = {
      {"read_note", object(R"({"vaultId": "v1"})"),
       "invalid args `noteId` for command `read_note`: command read_note missing required key noteId"},
      // Only the table's keys are read, not the parameter names.
      {"read_note", object(R"({"vault_id": "v1", "note_id": "a.md"})"),
       "invalid args `vaultId` for command `read_note`: command read_note missing required key vaultId"},
      {"read_note", object(R"([1, 2])"),
       "invalid args `vaultId` for command `read_note`: command read_note missing required key vaultId"},
      {"read_note", object(R"("v1")"),
       "invalid args `vaultId` for command `read_note`: command read_note missing required key vaultId"},
      {"read_note", object("null"),
       "invalid args `vaultId` for command `read_note`: command read_note missing required key vaultId"},
      {"read_note", ipc::Bytes{1, 2, 3},
       "invalid args `vaultId` for command `read_note`: command read_note expected a value for key vaultId but the "
       "IPC call used a bytes payload"},
      {"read_note", object(R"({"vaultId": null, "noteId": "a.md"})"),
       "invalid args `vaultId` for command `read_note`: invalid type: null, expected a string"},
      {"read_note", object(R"({"vaultId": 5, "noteId": "a.md"})"),
       "invalid args `vaultId` for command `read_note`: invalid type: integer `5`, expected a string"},
      {"get_settings", object(R"({"keys": ["a", 1]})"),
       "invalid args `keys` for command `get_settings`: invalid type: integer `1`, expected a string"},
      {"get_settings", object(R"({"keys": "a"})"),
       "invalid args `keys` for command `get_settings`: invalid type: string \"a\", expected a sequence"},
      {"list_page", object(R"({"offset": -1})"),
       "invalid args `offset` for command `list_page`: invalid value: integer `-1`, expected u64"},
      {"list_page", object(R"({"offset": 1.5})"),
       "invalid args `offset` for command `list_page`: invalid type: floating point `1.5`, expected u64"},
      {"at_x", object(R"({"x": "1"})"),
       "invalid args `x` for command `at_x`: invalid type: string \"1\", expected f64"},
      {"set_setting", object(R"({})"),
       "invalid args `value` for command `set_setting`: command set_setting missing required key value"},
      {"set_settings", object(R"({"entries": null})"),
       "invalid args `entries` for command `set_settings`: invalid type: null, expected a map"},
      {"set_settings", object(R"({"entries": [1]})"),
       "invalid args `entries` for command `set_settings`: invalid type: sequence, expected a map"},
      {"open_file_path", object(R"({"path": "a.md", "cwd": 3})"),
       "invalid args `cwd` for command `open_file_path`: invalid type: integer `3`, expected a string"},
      {"open_file_path", ipc::Bytes{},
       "invalid args `path` for command `open_file_path`: command open_file_path expected a value for key path but "
       "the IPC call used a bytes payload"},
      {"place", object(R"({"point": {"name": "p"}})"), "invalid args `point` for command `place`: missing field `x`"},
      {"place", object(R"({"point": {"x": true}})"),
       "invalid args `point` for command `place`: invalid type: boolean `true`, expected f64"},
      {"place", object(R"({"point": "p"})"),
       "invalid args `point` for command `place`: invalid type: string \"p\", expected struct Point"},
      {"focus_adjacent_window", object(R"({"direction": "up"})"),
       "invalid args `direction` for command `focus_adjacent_window`: unknown variant `up`, expected `next` or "
       "`previous`"},
      {"focus_adjacent_window", object(R"({"direction": "Next"})"),
       "invalid args `direction` for command `focus_adjacent_window`: unknown variant `Next`, expected `next` or "
       "`previous`"},
      {"focus_adjacent_window", object(R"({"direction": 1})"),
       "invalid args `direction` for command `focus_adjacent_window`: invalid type: integer `1`, expected string or "
       "map"},
  };
  for (const auto& c : cases) {
    auto sent = send(registry, handle, invoke_request(c.command, c.payload));
    // A bad argument still counts as handled: the command was found, and the failure goes to its
    // responder.
    ASSERT_TRUE(sent.handled) << c.command;
    auto answers = sent.responder->answers();
    ASSERT_EQ(answers.size(), 1u) << c.failure;
    EXPECT_FALSE(answers[0].success) << c.failure;
    EXPECT_EQ(answers[0].body, Json(c.failure));
  }
  // Of the commands in the table above, "read_note" is the one that raises this counter, so the
  // check covers its rows.
  EXPECT_EQ(body_runs.load(), 0) << "a failed argument must stop the request before the body";
}

TEST(RegistryDispatch, TheFirstFailingArgumentStopsTheRequest) {
  FakeApp handle;
  auto registry = kinds_registry();
  body_runs = 0;
  probe_reads = 0;

  // "second" is present and readable, so the probe count can stay at zero only if reading stopped
  // at "first".
  auto failed = answer_of(send(registry, handle, invoke_request("first_then_probe", object(R"({"second": 1})"))));
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.body,
            "invalid args `first` for command `first_then_probe`: command first_then_probe missing "
            "required key first");
  EXPECT_EQ(probe_reads.load(), 0);
  EXPECT_EQ(body_runs.load(), 0);

  // The counterpart with both arguments present shows that the counters do move, which gives the
  // zeros above their meaning.
  auto passed =
      answer_of(send(registry, handle, invoke_request("first_then_probe", object(R"({"first": "a", "second": 1})"))));
  EXPECT_TRUE(passed.success);
  EXPECT_EQ(probe_reads.load(), 1);
  EXPECT_EQ(body_runs.load(), 1);
}

TEST(RegistryDispatch, InjectsTheApplicationTheCallingWindowAndStateObjects) {
  FakeApp handle;
  handle.add_window("main");
  handle.add_window("w3");
  // The reference is to the very object the commands receive, so the test can read the count that
  // they left behind.
  auto& counter = handle.manage_new<Counter>();
  auto registry = kinds_registry();

  // Injected arguments read nothing of the payload, so bytes do not matter to them.
  auto first = answer_of(send(registry, handle, invoke_request("who_calls", ipc::Bytes{0xFF}, "w3")));
  // No window called "settings" was added to the handle. The answer still names it, because the
  // calling window comes from the request's label, while the window list comes from the
  // application.
  auto second = answer_of(send(registry, handle, invoke_request("who_calls", object("[]"), "settings")));

  EXPECT_TRUE(first.success);
  EXPECT_EQ(first.body, Json::parse(R"({"window":"w3","windows":["main","w3"],"count":1})"));
  // The count of 2 shows that both requests worked on one Counter and that no new one was made for
  // the second.
  EXPECT_EQ(second.body, Json::parse(R"({"window":"settings","windows":["main","w3"],"count":2})"));
  EXPECT_EQ(counter.value.load(), 2);
}

TEST(RegistryDispatch, AnswersWithTheBodysResultOrItsErrorUnchanged) {
  FakeApp handle;
  auto registry = kinds_registry();

  auto refused = answer_of(send(registry, handle, invoke_request("refuse", object("{}"))));
  EXPECT_FALSE(refused.success);
  // The client gets the body's error text as it is, without the "invalid args" wording used for
  // argument failures.
  EXPECT_EQ(refused.body, "not_found:notes/a.md");

  // Here the body succeeds and writing its value as JSON throws. The request must still be
  // answered, as a failure that carries the exception's text.
  auto unwritable = answer_of(send(registry, handle, invoke_request("unwritable", object("{}"))));
  EXPECT_FALSE(unwritable.success);
  EXPECT_EQ(unwritable.body, "cannot write an Unwritable");
}

TEST(RegistryDispatch, SyncCommandsAnswerBeforeDispatchReturnsOnTheDeliveringThread) {
  FakeApp handle;
  auto registry = kinds_registry();
  auto sent = send(registry, handle, invoke_request("at_x", object(R"({"x": 1})")));
  ASSERT_TRUE(sent.handled);
  // Read without waiting on purpose: an answer that came after dispatch returned could be missing
  // here and fail the size check.
  auto answers = sent.responder->answers();
  ASSERT_EQ(answers.size(), 1u);
  // The same thread id means that a sync body occupies the thread that delivers the request for as
  // long as it runs.
  EXPECT_EQ(answers[0].thread, std::this_thread::get_id());
  EXPECT_EQ(registry.kind_of("at_x"), app::CommandKind::Sync);
}

TEST(RegistryDispatch, AsyncCommandsAnswerLaterFromATaskThread) {
  FakeApp handle;
  app::Registry registry;
  auto release = std::make_shared<std::promise<void>>();
  // A shared_future can be copied into the command's closure, where the body waits on it.
  std::shared_future<void> released = release->get_future().share();
  registry.add_async(
      "slow_echo",
      [released](std::string text) {
        // Holds the body until the test lets it go, so the check for no answer below does not
        // depend on timing.
        released.wait();
        return text;
      },
      app::arg<std::string>("text"));
  EXPECT_EQ(registry.kind_of("slow_echo"), app::CommandKind::Async);

  auto sent = send(registry, handle, invoke_request("slow_echo", object(R"({"text": "hello"})")));
  ASSERT_TRUE(sent.handled);
  EXPECT_TRUE(sent.responder->answers().empty()) << "answered before its task could run";

  // Has to come before answer_of(), which would otherwise wait its full ten seconds and then
  // throw.
  release->set_value();
  auto answer = answer_of(sent);
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(answer.body, "hello");
  EXPECT_NE(answer.thread, std::this_thread::get_id());
  // Gives a wrongly repeated answer a moment to arrive before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sent.responder->answers().size(), 1u) << "answered more than once";
}

TEST(RegistryDispatch, AsyncArgumentFailuresAreAnsweredFromTheTask) {
  FakeApp handle;
  app::Registry registry;
  // Atomic because the body of an async command would run on another thread than the one reading
  // the count.
  std::atomic<int> runs{0};
  registry.add_async(
      "watch_vault",
      [&runs](std::string) {
        ++runs;
        return nullptr;
      },
      app::arg<std::string>("vaultId"));
  // The argument is decoded for an async command with the same error text as for a sync one, but
  // the answer has to be waited for.
  auto answer = answer_of(send(registry, handle, invoke_request("watch_vault", object(R"({"vaultId": false})"))));
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(answer.body,
            "invalid args `vaultId` for command `watch_vault`: invalid type: boolean `false`, expected a string");
  EXPECT_EQ(runs.load(), 0);
}

TEST(RegistryDispatch, RawBodyCommandsReadTheHeaderAndKeepTheBytes) {
  FakeApp handle;
  auto registry = kinds_registry();

  auto with_bytes = invoke_request("write_picture", ipc::Bytes{0x89, 0x00, 0xFF});
  // The header holds percent-encoded JSON, which decodes to
  // {"note_path":"a.md","mime_type":"image/png"}. Encoding keeps quotes, braces and other
  // characters out of the header value.
  with_bytes.headers.add("fennowick-args", "%7B%22note_path%22%3A%22a.md%22%2C%22mime_type%22%3A%22image%2Fpng%22%7D");
  auto written = answer_of(send(registry, handle, std::move(with_bytes)));
  EXPECT_TRUE(written.success) << written.body.dump();
  // The bytes 0x89, 0x00 and 0xFF appear as 137, 0 and 255. The zero in the middle shows that the
  // body is not cut off like a C string.
  EXPECT_EQ(written.body, Json::parse(R"({"note_path":"a.md","mime_type":"image/png","bytes":[137,0,255]})"));

  // An arguments object instead of bytes fails with the raw-body text, not an argument failure.
  auto with_json = invoke_request("write_picture", object(R"({"note_path": "a.md", "mime_type": "image/png"})"));
  // The header decodes to {}, which lacks both members, yet the text expected below concerns the
  // body: a payload of the wrong kind is reported ahead of missing arguments.
  with_json.headers.add("fennowick-args", "%7B%7D");
  auto refused = answer_of(send(registry, handle, std::move(with_json)));
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.body, "expected a raw request body with arguments in the fennowick-args header");
}

TEST(RegistryDispatch, UnknownNamesAreRefusedWithoutAnAnswer) {
  FakeApp handle;
  auto registry = kinds_registry();
  // Near misses of "read_note": a plural, other capitals and a trailing space, then the empty name
  // and names that belong elsewhere. A lookup that trimmed or folded case would accept some of
  // them.
  for (const char* name : {"read_notes", "Read_note", "READ_NOTE", "read_note ", "", "pdf_job", "plugin:log|log"}) {
    // The payload would suit "read_note", so nothing but the name can cause the refusal.
    auto sent = send(registry, handle, invoke_request(name, object(R"({"vaultId": "v", "noteId": "n"})")));
    EXPECT_FALSE(sent.handled) << name;
    // With false returned and nothing answered, the request is still open, and the caller can pass
    // it on or answer it itself.
    EXPECT_TRUE(sent.responder->answers().empty()) << name;
    EXPECT_FALSE(registry.contains(name)) << name;
  }
}

// Sync and async commands share one set of names, so the second add ends the process although its
// kind differs. GoogleTest runs the statement in a child process, and it runs suites whose name
// ends in DeathTest ahead of the others.
TEST(RegistryDeathTest, ASecondCommandOfTheSameNameIsRefused) {
  // A later add must not silently replace a command already in the table.
  EXPECT_DEATH(
      {
        app::Registry registry;
        registry.add_sync("show_window", [] { return 1; });
        registry.add_async("show_window", [] { return 2; });
      },
      "the command `show_window` is registered twice");
}

TEST(RegistryDispatch, ABodyThatCouldNotBeReadFailsAKnownCommandOnly) {
  FakeApp handle;
  auto registry = kinds_registry();
  auto broken = invoke_request("read_note", Json(nullptr));
  // The payload is just a null placeholder here. Without body_error the request would fail for a
  // missing vaultId, so the text expected below shows that body_error takes precedence over
  // decoding arguments.
  broken.body_error = "invalid JSON in the request body: EOF while parsing a value at line 1 column 6";
  auto sent = send(registry, handle, broken);
  ASSERT_TRUE(sent.handled);
  auto answer = answer_of(sent);
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(answer.body, "invalid JSON in the request body: EOF while parsing a value at line 1 column 6");

  auto unknown = invoke_request("read_notes", Json(nullptr));
  unknown.body_error = "invalid JSON in the request body: trailing characters at line 1 column 10";
  // The name is looked up before body_error is considered, so an unknown command stays unanswered
  // even when its body was unreadable.
  auto refused = send(registry, handle, unknown);
  EXPECT_FALSE(refused.handled);
  EXPECT_TRUE(refused.responder->answers().empty());
}

TEST(RegistryDispatch, AThrowingAsyncBodyFailsOnlyItsOwnRequest) {
  FakeApp handle;
  app::Registry registry;
  // The return type has to be spelled out, because a lambda that does nothing but throw would
  // otherwise be deduced to return void.
  registry.add_async("explode", []() -> base::Result<int> { throw std::runtime_error("disk on fire"); });
  // An int is not a std::exception and has no what() text, so the check further down can ask for
  // no more than the common prefix.
  registry.add_async("explode_oddly", []() -> base::Result<int> { throw 42; });
  // Here the exception starts on a pool thread and has to travel through the value returned by
  // run_blocking() to reach the request.
  registry.add_async("explode_in_pool", [] {
    return shared::blocking::run_blocking([]() -> base::Result<int> { throw std::runtime_error("worker fell over"); });
  });
  registry.add_async(
      "work_in_pool",
      [](std::int64_t n) {
        return shared::blocking::run_blocking([n]() -> base::Result<std::int64_t> { return n * 2; });
      },
      app::arg<std::int64_t>("n"));
  // A returned error, in contrast to a thrown exception, must arrive without the "background task
  // failed: " prefix, even from the pool.
  registry.add_async("fail_in_pool", [] {
    return shared::blocking::run_blocking([]() -> base::Status { return base::fail("conflict:mtime_mismatch"); });
  });

  auto thrown = answer_of(send(registry, handle, invoke_request("explode", object("{}"))));
  EXPECT_FALSE(thrown.success);
  // An ASSERT, because get<std::string>() below needs the body to be a string.
  ASSERT_TRUE(thrown.body.is_string());
  EXPECT_THAT(thrown.body.get<std::string>(), StartsWith("background task failed: "));
  EXPECT_THAT(thrown.body.get<std::string>(), testing::HasSubstr("disk on fire"));

  auto odd = answer_of(send(registry, handle, invoke_request("explode_oddly", object("{}"))));
  EXPECT_FALSE(odd.success);
  ASSERT_TRUE(odd.body.is_string());
  EXPECT_THAT(odd.body.get<std::string>(), StartsWith("background task failed: "));

  auto pooled = answer_of(send(registry, handle, invoke_request("explode_in_pool", object("{}"))));
  EXPECT_FALSE(pooled.success);
  ASSERT_TRUE(pooled.body.is_string());
  EXPECT_THAT(pooled.body.get<std::string>(), StartsWith("background task failed: "));
  EXPECT_THAT(pooled.body.get<std::string>(), testing::HasSubstr("worker fell over"));

  // The runtime goes on serving: the worker's value and its error text come through unchanged.
  for (int n = 0; n < 8; ++n) {
    auto served =
        answer_of(send(registry, handle, invoke_request("work_in_pool", object("{\"n\": " + std::to_string(n) + "}"))));
    // These requests follow three failed ones on the same registry, so they show that the
    // exceptions did not take the task threads or the pool down.
    EXPECT_TRUE(served.success);
    EXPECT_EQ(served.body, n * 2);
  }
  auto refused = answer_of(send(registry, handle, invoke_request("fail_in_pool", object("{}"))));
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.body, "conflict:mtime_mismatch");
}

// The name of the thread it runs on, as the pools name their threads.
std::string thread_name() {
  // Sixteen bytes is the Linux limit for a thread name with its terminating zero.
  // "blocking-worker" has 15 characters and just fits. The array starts zeroed, so a failed call
  // gives an empty string.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(RegistryDispatch, SlowFileWorkHoldsNoTaskThreadAndAnswersFromTheBlockingPool) {
  FakeApp handle;
  app::Registry registry;
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  registry.add_async(
      "slow_read",
      [released](std::int64_t n) {
        // The body returns at once with a pending result, and the waiting takes place in the
        // blocking pool. Calling released.wait() directly in the body would hold a task thread for
        // each request.
        return shared::blocking::run_blocking([released, n]() -> base::Result<std::int64_t> {
                 released.wait();
                 return n;
               })
            .then([](base::Result<std::int64_t> read) -> base::Result<std::string> {
              // The continuation also receives failed results and has to pass the error on itself
              // before it uses the value.
              if (!read) return std::move(read).take_error();
              // Adds the name of the thread that runs this continuation, so the test can tell
              // where it was resumed.
              return std::to_string(*read) + " " + thread_name();
            });
      },
      app::arg<std::int64_t>("n"));
  registry.add_async("quick", [] { return std::string("quick"); });

  // More slow commands than the runtime has task threads (64).
  constexpr int kSlow = 100;
  std::vector<Sent> slow;
  for (int n = 0; n < kSlow; ++n)
    slow.push_back(send(registry, handle, invoke_request("slow_read", object("{\"n\": " + std::to_string(n) + "}"))));
  // Sent after all the slow requests, so it would have to queue behind them if they kept the task
  // threads busy.
  auto quick = send(registry, handle, invoke_request("quick", object("{}")));
  // The result is stored and checked later, so the slow requests are released before an ASSERT can
  // leave the test.
  auto quick_answer = quick.responder->wait(std::chrono::seconds(10));
  // No slow request can have an answer yet, since each one depends on the release that follows.
  // This confirms that they were really pending while "quick" was served.
  for (const auto& s : slow) EXPECT_TRUE(s.responder->answers().empty());
  release->set_value();
  ASSERT_TRUE(quick_answer.has_value()) << "the quick command waited for the slow ones";
  EXPECT_EQ(quick_answer->body, "quick");
  for (int n = 0; n < kSlow; ++n) {
    auto answer = answer_of(slow[static_cast<std::size_t>(n)]);
    // Each answer must carry its own number, for example "7 blocking-worker" for the eighth
    // request, so answers that were swapped between requests would fail here.
    EXPECT_EQ(answer.body, std::to_string(n) + " blocking-worker") << "the answer continues from the blocking pool";
  }
}

TEST(RegistryDispatch, ConcurrentAsyncRequestsAreEachAnsweredOnce) {
  FakeApp handle;
  app::Registry registry;
  registry.add_async(
      "echo", [](std::uint64_t n) { return n; }, app::arg<std::uint64_t>("n"));
  std::vector<Sent> sent;
  // All 64 requests are sent before the first wait, so they can overlap in the runtime.
  for (int n = 0; n < 64; ++n)
    sent.push_back(send(registry, handle, invoke_request("echo", object("{\"n\": " + std::to_string(n) + "}"))));
  for (int n = 0; n < 64; ++n) {
    // The requests may finish in any order. Each has its own responder, so the match does not
    // depend on which came first.
    auto answer = answer_of(sent[static_cast<std::size_t>(n)]);
    EXPECT_EQ(answer.body, n);
  }
  // Leaves time for stray second answers, which the size check on every responder would then find.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const auto& s : sent) EXPECT_EQ(s.responder->answers().size(), 1u);
}

TEST(CommandTable, HoldsExactlyTheBuiltCommands) {
  // This is the application's own registry, not the small one from kinds_registry(). A command
  // added, removed or changed in kind there needs the same change in the lists below.
  const auto& registry = app::command_registry();
  // Window commands touch only memory and windows; the others do file work on the pool.
  using app::CommandKind;
  // Two commands a line, however many there are.
  // clang-format off
  const std::pair<const char*, CommandKind> built[] = {
      {"claim_root_window", CommandKind::Sync},     {"focus_adjacent_window", CommandKind::Sync},
      {"get_window_target", CommandKind::Sync},     {"open_new_window", CommandKind::Sync},
      {"release_root_window", CommandKind::Sync},   {"show_window", CommandKind::Sync},
      {"take_handed_off_tabs", CommandKind::Sync},  {"take_pending_files", CommandKind::Sync},
      {"open_settings_window", CommandKind::Sync},  {"take_settings_target", CommandKind::Sync},
      {"open_file_path", CommandKind::Async},       {"open_paths_in_windows", CommandKind::Async},
      {"open_vault_window", CommandKind::Async},    {"open_vault", CommandKind::Async},
      {"open_vault_by_id", CommandKind::Async},     {"open_scratch_vault", CommandKind::Async},
      {"list_vaults", CommandKind::Async},          {"get_last_vault_id", CommandKind::Async},
      {"remember_last_vault", CommandKind::Async},  {"remove_vault_from_registry", CommandKind::Async},
      {"get_setting", CommandKind::Async},          {"get_settings", CommandKind::Async},
      {"set_setting", CommandKind::Async},          {"set_settings", CommandKind::Async},
      {"get_vault_setting", CommandKind::Async},    {"get_vault_settings", CommandKind::Async},
      {"set_vault_setting", CommandKind::Async},    {"set_vault_settings", CommandKind::Async},
      {"list_notes", CommandKind::Async},           {"read_note", CommandKind::Async},
      {"read_note_meta", CommandKind::Async},       {"read_notes_meta", CommandKind::Async},
      {"list_folders", CommandKind::Async},         {"list_folder_contents", CommandKind::Async},
      {"get_folder_stats", CommandKind::Async},     {"write_note", CommandKind::Async},
      {"create_note", CommandKind::Async},          {"delete_note", CommandKind::Async},
      {"rename_note", CommandKind::Async},          {"create_folder", CommandKind::Async},
      {"rename_folder", CommandKind::Async},        {"delete_folder", CommandKind::Async},
      {"move_items", CommandKind::Async},           {"search_files", CommandKind::Async},
      {"search_paths", CommandKind::Async},         {"list_recent_files", CommandKind::Async},
      {"record_recent_file", CommandKind::Async},   {"forget_recent_files", CommandKind::Async},
      {"rename_recent_files", CommandKind::Async},  {"resolve_note_link", CommandKind::Async},
      {"convert_unicode_tables", CommandKind::Async},{"watch_vault", CommandKind::Async},
      {"unwatch_vault", CommandKind::Sync},         {"write_image_asset", CommandKind::Async},
      {"read_asset_size", CommandKind::Async},
  };
  // clang-format on
  // The documents commands: sessions, single files, tab moves and the restart's answer.
  const std::pair<const char*, CommandKind> documents[] = {
      {"load_latest_vault_session", CommandKind::Async},  {"save_latest_vault_session", CommandKind::Async},
      {"read_external_note", CommandKind::Async},         {"read_external_note_meta", CommandKind::Async},
      {"write_external_note", CommandKind::Async},        {"create_external_note", CommandKind::Async},
      {"write_external_image_asset", CommandKind::Async}, {"resolve_tab_drop_target", CommandKind::Sync},
      {"move_tab_to_window", CommandKind::Sync},          {"detach_tab_to_new_window", CommandKind::Sync},
      {"save_window_vault_tabs", CommandKind::Async},     {"report_restart_prepared", CommandKind::Sync},
  };
  // Printing: the export of the calling window's page and the paper it is laid out for.
  const std::pair<const char*, CommandKind> printing[] = {
      {"export_pdf", CommandKind::Async},
      {"pdf_paper", CommandKind::Async},
  };
  // The window's file, showing files in the file manager, and the installed font families.
  const std::pair<const char*, CommandKind> desktop[] = {
      {"set_represented_file", CommandKind::Sync},
      {"reveal_path", CommandKind::Async},
      {"reveal_app_file", CommandKind::Async},
      {"installed_font_families", CommandKind::Async},
  };
  // The lists hold 55, 12, 2 and 4 names, so the registry must hold 73. Together with the lookups
  // below this rules out unlisted commands, as long as no name stands in the lists twice.
  EXPECT_EQ(registry.size(), std::size(built) + std::size(documents) + std::size(printing) + std::size(desktop));
  using Table = std::span<const std::pair<const char*, CommandKind>>;
  // The four arrays have different lengths and therefore different types; viewing each as a span
  // lets one loop go through them all.
  for (Table table : {Table(built), Table(documents), Table(printing), Table(desktop)}) {
    for (const auto& [name, kind] : table) {
      EXPECT_TRUE(registry.contains(name)) << name;
      // A change of kind moves a command's body to another thread, so it has to be made here
      // deliberately as well.
      EXPECT_EQ(registry.kind_of(name), kind) << name;
    }
  }
}

TEST(CommandTable, TellsTheShellWhereACommandIsHandedOverBeforeItsBodyIsRead) {
  using fennowick_lib::platform::ipc::Delivery;
  // The answer follows from the name alone. "show_window" is sync and goes to the main thread,
  // while "get_settings" is async and may be handed over on any thread.
  EXPECT_EQ(app::command_delivery("show_window"), Delivery::MainThread);
  EXPECT_EQ(app::command_delivery("get_settings"), Delivery::AnyThread);
  for (const char* name : {"Show_window", "pdf_job", "plugin:window|show", ""}) {
    // An unknown name has a result of its own, so the shell can tell it apart before it reads the
    // body.
    EXPECT_EQ(app::command_delivery(name), Delivery::Unknown) << name;
  }
}

TEST(CommandTable, RefusesCaseVariantsAndOtherRegistriesCommands) {
  FakeApp handle;
  handle.add_window("main");
  // Contains variants one letter longer and one letter shorter than "show_window", which a prefix
  // comparison could let through.
  for (const char* name : {"Show_window", "SHOW_WINDOW", "show_windows", "show_windo", "showWindow", "pdf_job",
                           "pdf_job_export", "pdf_job_complete", "plugin:window|show"}) {
    // The responder is set by hand here because send() takes a Registry, whereas
    // dispatch_command() uses the application's own table.
    auto invoke = invoke_request(name, object("{}"));
    auto responder = std::make_shared<RecordingResponder>();
    invoke.responder = responder;
    EXPECT_FALSE(app::dispatch_command(handle, invoke)) << name;
    EXPECT_TRUE(responder->answers().empty()) << name;
  }
  // The fake application records what is done to its windows, so an empty list shows that no
  // refused name had an effect.
  EXPECT_TRUE(handle.actions().empty());
}

TEST(CommandTable, RunsARealCommandThroughTheTable) {
  FakeApp handle;
  handle.add_window("main");
  handle.add_window("w1");

  // show_window reads nothing of the payload, so even bytes are fine.
  auto invoke = invoke_request("show_window", ipc::Bytes{1, 2}, "w1");
  auto responder = std::make_shared<RecordingResponder>();
  invoke.responder = responder;
  ASSERT_TRUE(app::dispatch_command(handle, invoke));
  auto answers = responder->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].success);
  // The command returns no value to the page, which arrives as a successful null.
  EXPECT_EQ(answers[0].body, nullptr);
  // The order is part of the check: the window has to be shown before it is given the focus.
  EXPECT_THAT(handle.actions(), ElementsAre("show w1", "focus w1"));

  auto bad = invoke_request("focus_adjacent_window", object(R"({"direction": "up"})"), "main");
  auto bad_responder = std::make_shared<RecordingResponder>();
  bad.responder = bad_responder;
  // True although the request fails, because the command itself is known. The failure is found in
  // the responder.
  ASSERT_TRUE(app::dispatch_command(handle, bad));
  ASSERT_EQ(bad_responder->answers().size(), 1u);
  // The same wording as for the made-up command of that name, so the real Direction argument keeps
  // the message that clients see.
  EXPECT_EQ(bad_responder->answers()[0].body,
            "invalid args `direction` for command `focus_adjacent_window`: unknown variant `up`, expected `next` or "
            "`previous`");
}

}  // namespace
