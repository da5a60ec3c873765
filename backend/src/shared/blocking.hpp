#pragma once
// Runs a command's file work on the blocking pool and waits for it there, not on the runtime's
// task threads' own time.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/runtime.hpp"
#include "shared/result.hpp"

namespace fennowick_lib::shared::blocking {

// The work's own result, or "background task failed: ..." when it could not be joined.
template <class Work>
auto run_blocking(Work work) -> std::invoke_result_t<Work&> {
  using R = std::invoke_result_t<Work&>;
  static_assert(std::is_constructible_v<R, Error>, "blocking work returns a Result");
  auto outcome = platform::runtime::spawn_blocking(std::move(work)).join();
  if (auto* value = std::get_if<0>(&outcome)) return std::move(*value);
  return R(fail("background task failed: " + std::get<1>(outcome)));
}

}  // namespace fennowick_lib::shared::blocking
