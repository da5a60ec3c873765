#pragma once
// The system libraries only some runs need (the updater's download, archive and signature
// libraries, the PDF page counter) are opened when first used, not linked: every linked library
// is mapped and relocated before main runs, which cost each start of a window about 20 ms.

#include <functional>
#include <initializer_list>

#include "base/result.hpp"

namespace fennowick_lib::platform {

// A function of a library by name, and what is done with its address.
struct LibrarySymbol {
  const char* name;
  std::function<void(void*)> found;
};

// The function `name` of the library, put in `slot`.
template <class F>
LibrarySymbol library_symbol(F*& slot, const char* name) {
  return {name, [&slot](void* address) { slot = reinterpret_cast<F*>(address); }};
}

// Opens the library by its `soname` and finds every symbol, or says which is missing. An opened
// library stays for the rest of the process.
base::Status load_library(const char* soname, std::initializer_list<LibrarySymbol> symbols);

}  // namespace fennowick_lib::platform
