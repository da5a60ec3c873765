#pragma once
// File work of asynchronous commands runs on the blocking pool, and the command's answer
// continues from there: no task thread of the runtime waits for the work, so slow file commands
// never hold up the quick ones.
//
//   Deferred<Status> set_setting(std::string key, Json value, AppHandle& app) {
//     log::debug(...);                                          // on the task thread
//     return run_blocking([&app, key, value] { return store(app, key, value); })  // blocking pool
//         .then([&app, key](Status stored) {                   // blocking pool, after the work
//           if (stored) announce(app, key);
//           return stored;
//         });
//   }
//
// The command registry answers a command that returns a `Deferred` once its result arrives.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "platform/runtime.hpp"

namespace fennowick_lib::shared::blocking {

namespace detail {

// The outcome of `work`, or "background task failed: task panicked: ..." when it throws.
template <class R, class Work>
R guarded(Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (const std::exception& error) {
    return R(base::fail(std::string("background task failed: task panicked: ") + error.what()));
  } catch (...) {
    return R(base::fail("background task failed: task panicked"));
  }
}

}  // namespace detail

// A result (`R`, a `Result<T>` or `Status`) that arrives later. Nothing runs until it is taken:
// by the command registry, by `then` of a later step, or by `wait`.
template <class R>
class [[nodiscard]] Deferred {
  static_assert(std::is_constructible_v<R, base::Error>, "a deferred result is a Result");

 public:
  using Done = std::function<void(R)>;
  using Start = std::function<void(Done)>;

  // A result known at once, such as a failure found before any file work.
  Deferred(R ready) {
    auto value = std::make_shared<R>(std::move(ready));
    start_ = [value](Done done) { done(std::move(*value)); };
  }
  Deferred(base::Error error) : Deferred(R(std::move(error))) {}
  explicit Deferred(Start start) : start_(std::move(start)) {}

  // The next step, `next(R)` giving another Result, run where this result arrives.
  template <class Next>
  auto then(Next next) && -> Deferred<std::invoke_result_t<Next&, R>> {
    using Later = std::invoke_result_t<Next&, R>;
    auto step = std::make_shared<Next>(std::move(next));
    return Deferred<Later>([start = std::move(start_), step](typename Deferred<Later>::Done done) {
      start([step, done = std::move(done)](R value) mutable {
        done(detail::guarded<Later>([&] { return (*step)(std::move(value)); }));
      });
    });
  }

  // Starts the work; `done` runs once with the result, on the thread where it arrives.
  void start(Done done) && { start_(std::move(done)); }

  // Starts the work and waits for its result. For tests, and for code that already runs on the
  // blocking pool; a task thread must never wait here.
  R wait() && {
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    std::move(*this).start([promise](R value) { promise->set_value(std::move(value)); });
    return future.get();
  }

 private:
  Start start_;
};

template <class T>
struct IsDeferred : std::false_type {};
template <class R>
struct IsDeferred<Deferred<R>> : std::true_type {};

// Runs `work` (returning a Result) on the blocking pool. Its result is the work's own, unchanged,
// or "background task failed: ..." when the work throws.
template <class Work>
auto run_blocking(Work work) -> Deferred<std::invoke_result_t<Work&>> {
  using R = std::invoke_result_t<Work&>;
  auto shared_work = std::make_shared<Work>(std::move(work));
  return Deferred<R>([shared_work](typename Deferred<R>::Done done) {
    platform::runtime::spawn_blocking_raw(
        [shared_work, done = std::move(done)] { done(detail::guarded<R>(*shared_work)); });
  });
}

}  // namespace fennowick_lib::shared::blocking
