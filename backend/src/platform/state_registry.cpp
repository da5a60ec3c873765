/*
 * Keeps one shared object per C++ type and ends the process when a second one is inserted for the
 * same type.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/app_handle.hpp"

namespace fennowick_lib::platform {

void StateRegistry::insert(std::type_index type, std::shared_ptr<void> object, const char* name) {
  if (!objects_.emplace(type, std::move(object)).second) {
    std::fprintf(stderr, "state object of type %s is already managed\n", name);
    std::abort();
  }
}

}  // namespace fennowick_lib::platform
