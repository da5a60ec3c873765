#pragma once
// The command channel as the program sees it: one request per page invocation, answered once.

#include "base/json/value.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fennowick_lib::platform {
class AppHandle;
}

namespace fennowick_lib::platform::ipc {

using Bytes = std::vector<std::uint8_t>;

// A JSON value (normally the arguments object) or the raw bytes of a raw-body invocation.
using Payload = std::variant<base::json::Json, Bytes>;

// The member `key` of a payload that is a JSON object; nothing for bytes, another kind of value
// or a missing key.
const base::json::Json* payload_member(const Payload& payload, std::string_view key);

class Headers {
 public:
  void add(std::string name, std::string value);
  // Header names compare without regard to ASCII case.
  std::optional<std::string_view> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Answers one request exactly once; later answers are ignored. Safe to call from any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  void resolve(base::json::Json value) { answer(true, std::move(value)); }
  void reject(base::json::Json error) { answer(false, std::move(error)); }

 protected:
  virtual void answer(bool success, base::json::Json body) = 0;
};

// The window whose page sent a request.
struct CallingWindow {
  std::string label;
};

struct InvokeRequest {
  std::string command;
  Payload payload;
  Headers headers;
  std::string window_label;
  std::shared_ptr<Responder> responder;
  // Set when the body could not be read; answered only once the command is known, so an
  // unknown name is refused as unknown whatever it was sent with.
  std::optional<std::string> body_error;
};

// The program's command registry: true when it took the request (and so owns its answer).
using CommandHandler = std::function<bool(AppHandle& app, InvokeRequest& request)>;

// Where a program command is handed over, which the shell asks before it reads the body: an
// unknown name is refused unread; the body of a command that may be handed over on any thread
// is read and decoded off the main thread.
enum class Delivery { Unknown, MainThread, AnyThread };
using CommandDelivery = std::function<Delivery(std::string_view command)>;

}  // namespace fennowick_lib::platform::ipc
