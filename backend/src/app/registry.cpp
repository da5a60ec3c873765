#include "app/registry.hpp"

#include <cstdio>
#include <cstdlib>

namespace fennowick_lib::app {

std::string argument_failure(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace detail {

bool payload_is_bytes(const platform::ipc::Payload& payload) {
  return std::holds_alternative<platform::ipc::Bytes>(payload);
}

}  // namespace detail

namespace {

void answer(platform::ipc::Responder& responder, Result<Json> outcome) {
  if (outcome) {
    responder.resolve(std::move(outcome).value());
  } else {
    responder.reject(Json(std::move(outcome).error()));
  }
}

}  // namespace

void Registry::add(std::string name, CommandKind kind, Body body) {
  auto [entry, added] = commands_.try_emplace(std::move(name), Command{kind, std::move(body)});
  if (!added) {
    std::fprintf(stderr, "the command `%s` is registered twice\n", entry->first.c_str());
    std::abort();
  }
}

bool Registry::contains(std::string_view name) const { return commands_.count(std::string(name)) > 0; }

std::optional<CommandKind> Registry::kind_of(std::string_view name) const {
  auto found = commands_.find(std::string(name));
  if (found == commands_.end()) return std::nullopt;
  return found->second.kind;
}

bool Registry::dispatch(platform::AppHandle& app, platform::ipc::InvokeRequest& request) const {
  auto found = commands_.find(request.command);
  if (found == commands_.end()) return false;
  if (request.body_error) {
    request.responder->reject(Json(*request.body_error));
    return true;
  }
  const Command& command = found->second;
  if (command.kind == CommandKind::Sync) {
    Invocation call{app, request};
    Result<Json> outcome = shared::fail("command failed");
    try {
      outcome = command.body(call);
    } catch (const std::exception& error) {
      // A fault in a command must not take the main loop down with it.
      outcome = shared::fail(std::string("command failed: ") + error.what());
    } catch (...) {
      outcome = shared::fail("command failed");
    }
    answer(*request.responder, std::move(outcome));
    return true;
  }
  // The task owns the request; the registry (and so the body) lives for the process.
  auto owned = std::make_shared<platform::ipc::InvokeRequest>(std::move(request));
  const Body* body = &command.body;
  platform::AppHandle* handle = &app;
  platform::runtime::spawn([owned, body, handle] {
    Invocation call{*handle, *owned};
    Result<Json> outcome = shared::fail("command failed");
    try {
      outcome = (*body)(call);
    } catch (const std::exception& error) {
      outcome = shared::fail(std::string("background task failed: task panicked: ") + error.what());
    } catch (...) {
      // Anything else thrown would otherwise leave the request unanswered for good.
      outcome = shared::fail("background task failed: task panicked");
    }
    answer(*owned->responder, std::move(outcome));
  });
  return true;
}

}  // namespace fennowick_lib::app
