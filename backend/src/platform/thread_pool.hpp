#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace fennowick_lib::platform {

// A pool that starts a thread whenever work arrives and no thread is idle (up to a cap), and
// lets idle threads end after a while. Threads are detached: the pool lives for the process.
class ElasticPool {
 public:
  ElasticPool(std::string name, std::size_t max_threads);
  void post(std::function<void()> work);

 private:
  void worker();

  std::string name_;
  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace fennowick_lib::platform
