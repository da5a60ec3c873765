#pragma once
// The asynchronous runtime: a pool of task threads for command bodies, and a separate pool for
// blocking file work. Both grow on demand, so a task that waits on blocking work never starves
// the other tasks.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace fennowick_lib::platform::runtime {

// Runs a task on the runtime's task pool. The task must not throw; anything it throws is caught
// and dropped by the pool.
void spawn(std::function<void()> task);

void spawn_blocking_raw(std::function<void()> work);

// The outcome of a pool task: its value, or why it could not be joined (the work threw).
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::future<T> future) : future_(std::move(future)) {}

  // Waits for the work; an exception escaping the work becomes the join error text.
  std::variant<T, std::string> join() {
    try {
      return future_.get();
    } catch (const std::exception& error) {
      return std::string("task panicked: ") + error.what();
    } catch (...) {
      return std::string("task panicked");
    }
  }

 private:
  std::future<T> future_;
};

template <class Work>
auto spawn_blocking(Work work) -> JoinHandle<std::invoke_result_t<Work&>> {
  using T = std::invoke_result_t<Work&>;
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  auto future = task->get_future();
  spawn_blocking_raw([task] { (*task)(); });
  return JoinHandle<T>(std::move(future));
}

}  // namespace fennowick_lib::platform::runtime
