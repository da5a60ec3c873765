/*
 * Hands work to two process-wide pools, so that blocking work does not take up task threads.
 */
#include "platform/runtime.hpp"

#include "platform/thread_pool.hpp"

namespace fennowick_lib::platform::runtime {

namespace {

ElasticPool& task_pool() {
  // Never deleted, so its threads are not torn down during static destruction at exit.
  static auto* pool = new ElasticPool("runtime-worker", 64);
  return *pool;
}

ElasticPool& blocking_pool() {
  static auto* pool = new ElasticPool("blocking-worker", 512);
  return *pool;
}

}  // namespace

void spawn(std::function<void()> task) { task_pool().post(std::move(task)); }

void spawn_blocking_raw(std::function<void()> work) { blocking_pool().post(std::move(work)); }

}  // namespace fennowick_lib::platform::runtime
