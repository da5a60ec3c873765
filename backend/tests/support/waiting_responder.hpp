#pragma once
// A responder a test can wait on, and one call of the program's command table through it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/commands.hpp"
#include "base/json/parse.hpp"
#include "platform/ipc.hpp"

namespace fennowick_lib::test_support {

class WaitingResponder final : public platform::ipc::Responder {
 public:
  // The answer (success flag and body), or nothing when none came in time.
  std::optional<std::pair<bool, base::json::Json>> wait(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, timeout, [&] { return answer_.has_value(); })) return std::nullopt;
    return answer_;
  }

 protected:
  void answer(bool success, base::json::Json body) override {
    {
      std::lock_guard lock(mutex_);
      answer_.emplace(success, std::move(body));
    }
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<std::pair<bool, base::json::Json>> answer_;
};

// Sends one request to the program's command table and waits for its answer: "ok <compact
// JSON>", "error <text>", "unknown command" or "no answer".
inline std::string call_command(platform::AppHandle& app, const std::string& command, const std::string& payload,
                                std::string label = "main") {
  platform::ipc::InvokeRequest request;
  request.command = command;
  request.payload = base::json::parse(payload).value();
  request.window_label = std::move(label);
  auto responder = std::make_shared<WaitingResponder>();
  request.responder = responder;
  if (!app::dispatch_command(app, request)) return "unknown command";
  auto answer = responder->wait();
  if (!answer) return "no answer";
  if (answer->first) return "ok " + answer->second.dump();
  return "error " + answer->second.get<std::string>();
}

}  // namespace fennowick_lib::test_support
