/*
 * Runs posted tasks on detached threads that share one queue and two counters under mutex_; a
 * thread that finds no work for ten seconds lowers threads_ and ends.
 */
#include "platform/thread_pool.hpp"

#include <pthread.h>

#include <chrono>
#include <thread>

namespace fennowick_lib::platform {

namespace {
constexpr auto kIdleLifetime = std::chrono::seconds(10);
}

ElasticPool::ElasticPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads) {}

void ElasticPool::post(std::function<void()> work) {
  bool start_thread = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // A notified thread still counts as idle until it wakes, hence the comparison with the queue
    // length: with one idle thread, a second quick post sees 1 < 2 and starts another.
    if (idle_ < queue_.size() && threads_ < max_threads_) {
      ++threads_;
      start_thread = true;
    }
  }
  if (start_thread) {
    std::thread([this] { worker(); }).detach();
  } else {
    ready_.notify_one();
  }
}

void ElasticPool::worker() {
  // Linux rejects thread names longer than 15 characters, so the name is cut.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      ++idle_;
      bool woke = ready_.wait_for(lock, kIdleLifetime, [this] { return !queue_.empty(); });
      --idle_;
      if (!woke) {
        --threads_;
        return;
      }
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      work();
    } catch (...) {
      // A task's own failures are its own business; the pool carries on.
    }
    lock.lock();
  }
}

}  // namespace fennowick_lib::platform
