/*
 * Sends commands to an UpdaterService through handle and waits for the reply that comes back
 * through the request's responder. The return value of handle tells only whether the command
 * belongs to the updater; the outcome arrives separately as a success flag and a JSON body.
 * Configuration goes in through configure, which accepts even unusable settings, and their fault
 * appears when a check is made. The tests cover refusals and failures, so none of them needs a
 * reachable update server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/semantic_version.hpp"
#include "platform/updater/service.hpp"
#include "support/fake_app.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_folder.hpp"

namespace ipc = fennowick_lib::platform::ipc;
namespace service = fennowick_lib::platform::updater::service;
using fennowick_lib::base::json::Json;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::MinisignKey;
using fennowick_lib::test_support::TempFolder;
using testing::HasSubstr;

namespace {

// In the failures tested here, body is a plain JSON string with the message.
struct Answer {
  bool success;
  Json body;
};

// Turns the responder callback into a future, so a test can wait even if the answer comes from
// another thread. The promise can be set once; a second answer would throw std::future_error.
class RecordingResponder final : public ipc::Responder {
 public:
  // May be called once per responder, because std::promise hands out its future a single time.
  std::future<Answer> answered() { return promise_.get_future(); }

 protected:
  void answer(bool success, Json body) override { promise_.set_value({success, std::move(body)}); }

 private:
  std::promise<Answer> promise_;
};

Answer call(service::UpdaterService& updater, FakeApp& app, const std::string& command, Json payload) {
  auto responder = std::make_shared<RecordingResponder>();
  auto answered = responder->answered();
  // The request carries the full name with its plugin prefix, while handle receives the bare
  // command beside it. The request shares ownership of the responder.
  ipc::InvokeRequest request{"plugin:updater|" + command, std::move(payload), {}, "main", responder};
  EXPECT_TRUE(updater.handle(app, command, request)) << command;
  // Bounds the wait, so a lost answer fails the caller's message comparison instead of hanging the
  // test run.
  if (answered.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "no answer"};
  return answered.get();
}

fennowick_lib::platform::Context context_with(Json updater_block) {
  fennowick_lib::platform::Context context;
  context.config.plugins = Json{{"updater", std::move(updater_block)}};
  context.package.version = fennowick_lib::platform::semantic_version::parse("0.6.2").value();
  return context;
}

TEST(UpdaterService, ProvidesCheckAndDownloadAndInstallOnly) {
  service::UpdaterService updater{service::Options{}};
  FakeApp app;
  EXPECT_EQ(updater.name(), "updater");
  // The updater takes downloading and installing as one command, download_and_install. Either half
  // alone is not its command, and handle returns false.
  for (const char* command : {"download", "install", "close"}) {
    ipc::InvokeRequest request{
        std::string("plugin:updater|") + command, Json::object(), {}, "main", std::make_shared<RecordingResponder>()};
    EXPECT_FALSE(updater.handle(app, command, request)) << command;
  }
}

TEST(UpdaterService, AnUnusableConfigurationFailsEveryCheckWithItsReason) {
  TempFolder folder;
  MinisignKey key(folder.path(), "k");
  struct Case {
    Json block;
    const char* reason;
  };
  // The endpoint cases carry a real public key, and the key cases carry an https endpoint, so each
  // reason can come only from the setting under test. The first case stores null under "updater"
  // rather than leaving the entry out.
  const Case cases[] = {
      {nullptr, "The updater is not configured"},
      {{{"pubkey", key.public_key()}}, "it has no endpoint"},
      {{{"endpoints", {"http://updates.example/latest.json"}}, {"pubkey", key.public_key()}}, "must be https URLs"},
      {{{"endpoints", {"https://updates.example/latest.json"}}}, "it has no public key"},
      {{{"endpoints", {"https://updates.example/latest.json"}}, {"pubkey", "bm90IGEga2V5"}},
       "The configured update key is not valid"},
  };
  for (const auto& c : cases) {
    service::UpdaterService updater{service::Options{}};
    // The application still starts; the updater only says why it cannot work.
    EXPECT_TRUE(updater.configure(context_with(c.block)).ok());
    FakeApp app;
    auto answer = call(updater, app, "check", Json::object());
    EXPECT_FALSE(answer.success) << c.block.dump();
    EXPECT_THAT(answer.body.get<std::string>(), HasSubstr(c.reason)) << c.block.dump();
  }
}

TEST(UpdaterService, AnUnreachableEndpointIsReportedAsText) {
  TempFolder folder;
  MinisignKey key(folder.path(), "k");
  service::UpdaterService updater{service::Options{}};
  // Port 9 (discard) on the loopback is closed on any test machine.
  ASSERT_TRUE(updater
                  .configure(context_with(
                      {{"endpoints", {"https://127.0.0.1:9/fennowick/latest.json"}}, {"pubkey", key.public_key()}}))
                  .ok());
  FakeApp app;
  auto answer = call(updater, app, "check", Json::object());
  ASSERT_FALSE(answer.success);
  // The match stops after the colon because the rest is the connection error, whose wording may
  // differ between systems.
  EXPECT_THAT(answer.body.get<std::string>(), HasSubstr("Could not reach https://127.0.0.1:9/fennowick/latest.json: "));
}

TEST(UpdaterService, DownloadAndInstallNeedsAKnownHandleAndAListener) {
  // The service is deliberately left without configure: arguments and handles are judged before
  // any missing configuration is reported.
  service::UpdaterService updater{service::Options{}};
  FakeApp app;
  struct Case {
    Json payload;
    const char* error;
  };
  // rid is examined before onEvent, so an empty payload names rid. A rid of the wrong type, the
  // string "1", counts as missing. The last payload is well formed, but no check has run, so 41
  // names no update.
  const Case cases[] = {
      {Json::object(), "plugin:updater|download_and_install: missing required key rid"},
      {{{"rid", "1"}, {"onEvent", 3}}, "plugin:updater|download_and_install: missing required key rid"},
      {{{"rid", 1}}, "plugin:updater|download_and_install: missing required key onEvent"},
      {{{"rid", 41}, {"onEvent", 3}}, "This update is no longer known; check for updates again"},
  };
  for (const auto& c : cases) {
    auto answer = call(updater, app, "download_and_install", c.payload);
    EXPECT_FALSE(answer.success) << c.payload.dump();
    EXPECT_EQ(answer.body, c.error) << c.payload.dump();
  }
  EXPECT_TRUE(app.events().empty()) << "no progress without a download";
}

}  // namespace
