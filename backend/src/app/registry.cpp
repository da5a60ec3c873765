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
  // The answer holds the responder until the command is done, on whichever thread that is.
  Answer answer_with = [responder = request.responder](Result<Json> outcome) {
    answer(*responder, std::move(outcome));
  };
  if (command.kind == CommandKind::Sync) {
    Invocation call{app, request};
    try {
      command.body(call, answer_with);
    } catch (const std::exception& error) {
      // A fault in a command must not take the main loop down with it.
      answer_with(base::fail(std::string("command failed: ") + error.what()));
    } catch (...) {
      answer_with(base::fail("command failed"));
    }
    return true;
  }
  // The task owns the request; the registry (and so the body) lives for the process.
  auto owned = std::make_shared<platform::ipc::InvokeRequest>(std::move(request));
  const Body* body = &command.body;
  platform::AppHandle* handle = &app;
  platform::runtime::spawn([owned, body, handle, answer_with = std::move(answer_with)] {
    Invocation call{*handle, *owned};
    // A request answered already ignores these; anything thrown would otherwise leave it
    // unanswered for good.
    try {
      (*body)(call, answer_with);
    } catch (const std::exception& error) {
      answer_with(base::fail(std::string("background task failed: task panicked: ") + error.what()));
    } catch (...) {
      answer_with(base::fail("background task failed: task panicked"));
    }
  });
  return true;
}

}  // namespace fennowick_lib::app
