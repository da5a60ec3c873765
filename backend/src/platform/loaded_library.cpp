/*
 * Opens a shared library at run time and passes each symbol's address to its callback in list
 * order, stopping at the first one missing.
 */
#include "platform/loaded_library.hpp"

#include <dlfcn.h>

#include <string>

namespace fennowick_lib::platform {

base::Status load_library(const char* soname, std::initializer_list<LibrarySymbol> symbols) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror may return null, which must not be appended to a std::string.
    const char* why = ::dlerror();
    return base::fail(std::string("Could not load ") + soname + ": " + (why != nullptr ? why : "not found"));
  }
  for (const auto& symbol : symbols) {
    void* address = ::dlsym(library, symbol.name);
    if (address == nullptr) {
      ::dlclose(library);
      return base::fail(std::string(soname) + " has no " + symbol.name);
    }
    symbol.found(address);
  }
  return {};
}

}  // namespace fennowick_lib::platform
