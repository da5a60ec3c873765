#pragma once
// The asynchronous runtime: a pool of task threads for command bodies, and a separate pool for
// blocking file work. Both grow on demand up to a cap. No task waits for blocking work: what
// follows the work runs on the blocking pool (see shared/blocking.hpp).

#include <functional>

namespace fennowick_lib::platform::runtime {

// Runs a task on the runtime's task pool. The task must not throw; anything it throws is caught
// and dropped by the pool.
void spawn(std::function<void()> task);

// Runs work on the blocking pool; like a task, it must not throw.
void spawn_blocking_raw(std::function<void()> work);

}  // namespace fennowick_lib::platform::runtime
