#pragma once
// A table of named commands. Each command declares its parameters in order: payload arguments
// read by key (required or optional), the raw body of a raw-body command, and injected values
// (the application handle, the calling window, a state object). A command whose parameters are
// all injected or in-memory runs on the delivering thread (sync); every other command runs as a
// task of the asynchronous runtime (async). A command that does file work returns a
// `shared::blocking::Deferred`: its task ends at once, and the request is answered from the
// blocking pool when the work is done.

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/json/read.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"
#include "platform/runtime.hpp"
#include "shared/blocking.hpp"
#include "shared/ipc/raw_request.hpp"

namespace fennowick_lib::app {

using base::Result;
using base::json::Json;

using platform::ipc::CallingWindow;

// What a command's parameters are filled from.
struct Invocation {
  platform::AppHandle& app;
  platform::ipc::InvokeRequest& request;
};

namespace param {

template <class T>
struct Required {
  std::string_view key;
};
template <class T>
struct Optional {
  std::string_view key;
};
template <class Args>
struct RawBody {};
struct App {};
struct Window {};
template <class T>
struct State {};

}  // namespace param

template <class T>
constexpr param::Required<T> arg(std::string_view key) {
  return {key};
}
template <class T>
constexpr param::Optional<T> optional_arg(std::string_view key) {
  return {key};
}
template <class Args>
constexpr param::RawBody<Args> raw_body{};
inline constexpr param::App app_handle{};
inline constexpr param::Window calling_window{};
template <class T>
constexpr param::State<T> state{};

// The argument failure text: "invalid args `key` for command `name`: reason".
std::string argument_failure(std::string_view command, std::string_view key, std::string_view reason);

namespace detail {

template <class T>
struct Decoded;
template <class T>
struct Decoded<param::Required<T>> {
  using type = T;
};
template <class T>
struct Decoded<param::Optional<T>> {
  using type = std::optional<T>;
};
template <class Args>
struct Decoded<param::RawBody<Args>> {
  using type = shared::ipc::RawRequest<Args>;
};
template <>
struct Decoded<param::App> {
  using type = platform::AppHandle*;
};
template <>
struct Decoded<param::Window> {
  using type = CallingWindow;
};
template <class T>
struct Decoded<param::State<T>> {
  using type = T*;
};

bool payload_is_bytes(const platform::ipc::Payload& payload);

template <class T>
Result<T> fill(const param::Required<T>& p, Invocation& call) {
  const auto& name = call.request.command;
  if (payload_is_bytes(call.request.payload)) {
    return base::fail(argument_failure(
        name, p.key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", name, p.key)));
  }
  const Json* member = platform::ipc::payload_member(call.request.payload, p.key);
  if (member == nullptr) {
    return base::fail(argument_failure(name, p.key, fmt::format("command {} missing required key {}", name, p.key)));
  }
  auto value = base::json::read<T>(*member);
  if (!value) return base::fail(argument_failure(name, p.key, value.error()));
  return std::move(value).value();
}

template <class T>
Result<std::optional<T>> fill(const param::Optional<T>& p, Invocation& call) {
  const auto& name = call.request.command;
  if (payload_is_bytes(call.request.payload)) {
    return base::fail(argument_failure(
        name, p.key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", name, p.key)));
  }
  const Json* member = platform::ipc::payload_member(call.request.payload, p.key);
  if (member == nullptr) return std::optional<T>{};
  auto value = base::json::read<std::optional<T>>(*member);
  if (!value) return base::fail(argument_failure(name, p.key, value.error()));
  return std::move(value).value();
}

template <class Args>
Result<shared::ipc::RawRequest<Args>> fill(const param::RawBody<Args>&, Invocation& call) {
  return shared::ipc::parse_raw_request<Args>(call.request.headers, call.request.payload);
}

inline Result<platform::AppHandle*> fill(const param::App&, Invocation& call) { return &call.app; }

inline Result<CallingWindow> fill(const param::Window&, Invocation& call) {
  return CallingWindow{call.request.window_label};
}

template <class T>
Result<T*> fill(const param::State<T>&, Invocation& call) {
  // Start-up registers every state object before the first request can arrive.
  return call.app.template state<T>();
}

template <class T>
decltype(auto) unwrap(T& value) {
  if constexpr (std::is_same_v<T, platform::AppHandle*>) {
    return *value;
  } else if constexpr (std::is_pointer_v<T>) {
    return *value;
  } else {
    return std::move(value);
  }
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// The command's answer: its value as JSON, its error text, or the JSON writer's message.
template <class R>
Result<Json> to_answer(R&& outcome) {
  using Value = std::decay_t<R>;
  if constexpr (IsResult<Value>::value) {
    if (!outcome) return std::forward<R>(outcome).take_error();
    if constexpr (std::is_same_v<Value, Result<void>>) {
      return Json(nullptr);
    } else {
      return to_answer(std::forward<R>(outcome).value());
    }
  } else if constexpr (IsOptional<Value>::value) {
    if (!outcome) return Json(nullptr);
    return to_answer(*std::forward<R>(outcome));
  } else {
    try {
      return Json(std::forward<R>(outcome));
    } catch (const std::exception& error) {
      return base::fail(error.what());
    }
  }
}

}  // namespace detail

enum class CommandKind { Sync, Async };

class Registry {
 public:
  // Called once with the command's answer, on whatever thread it is known.
  using Answer = std::function<void(Result<Json>)>;
  using Body = std::function<void(Invocation&, Answer)>;

  // Names are unique: adding a name a second time is a programming error and ends the process.

  // A command that runs on the delivering thread.
  template <class F, class... Params>
  void add_sync(std::string name, F function, Params... params) {
    add(std::move(name), CommandKind::Sync, make_body(std::move(function), params...));
  }

  // A command that runs as a task of the asynchronous runtime.
  template <class F, class... Params>
  void add_async(std::string name, F function, Params... params) {
    add(std::move(name), CommandKind::Async, make_body(std::move(function), params...));
  }

  // Compares the name exactly; false (nothing answered) for an unknown name. A known command's
  // request is answered exactly once, now (sync) or from its task (async).
  bool dispatch(platform::AppHandle& app, platform::ipc::InvokeRequest& request) const;

  bool contains(std::string_view name) const;
  std::optional<CommandKind> kind_of(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }

 private:
  struct Command {
    CommandKind kind;
    Body body;
  };

  template <class F, class... Params>
  static Body make_body(F function, Params... params) {
    return [function = std::move(function), params = std::make_tuple(params...)](Invocation& call, Answer answer) {
      std::tuple<std::optional<typename detail::Decoded<Params>::type>...> values;
      std::optional<base::Error> failure;
      auto fill_all = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((fill_one(std::get<I>(params), call, std::get<I>(values), failure)) && ...);
      };
      if (!fill_all(std::index_sequence_for<Params...>{})) return answer(std::move(*failure));
      std::apply(
          [&](auto&... decoded) {
            auto outcome = function(detail::unwrap(*decoded)...);
            if constexpr (shared::blocking::IsDeferred<decltype(outcome)>::value) {
              std::move(outcome).start([answer](auto result) { answer(detail::to_answer(std::move(result))); });
            } else {
              answer(detail::to_answer(std::move(outcome)));
            }
          },
          values);
    };
  }

  template <class P, class V>
  static bool fill_one(const P& p, Invocation& call, std::optional<V>& out, std::optional<base::Error>& failure) {
    auto value = detail::fill(p, call);
    if (!value) {
      failure = std::move(value).take_error();
      return false;
    }
    out.emplace(std::move(value).value());
    return true;
  }

  void add(std::string name, CommandKind kind, Body body);

  std::unordered_map<std::string, Command> commands_;
};

}  // namespace fennowick_lib::app
