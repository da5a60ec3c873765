// Opening a system library when a feature first needs it: the functions found by name, and a
// missing library or function as an error that names it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/loaded_library.hpp"

using fennowick_lib::platform::library_symbol;
using fennowick_lib::platform::load_library;
using testing::HasSubstr;

namespace {

// Each slot takes its type from the C library's own declaration, so calls through it are checked
// by the compiler. The slots start as null, so a non-null value afterwards shows that load_library
// filled them.
TEST(LoadedLibrary, FindsEveryFunctionByName) {
  decltype(&std::strlen) length = nullptr;
  decltype(&std::strcmp) compare = nullptr;
  auto loaded = load_library("libc.so.6", {library_symbol(length, "strlen"), library_symbol(compare, "strcmp")});
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_NE(length, nullptr);
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(length("four"), 4U);
  EXPECT_EQ(compare("a", "a"), 0);
}

// One failing lookup. `named` is the text the error must contain: the library when that is absent,
// the function when the library opens but lacks it.
struct MissingCase {
  const char* name;
  const char* what;
  const char* soname;
  const char* symbol;
  const char* named;
};

class LoadedLibraryMissing : public testing::TestWithParam<MissingCase> {};

TEST_P(LoadedLibraryMissing, SaysWhatIsMissing) {
  decltype(&std::strlen) slot = nullptr;
  auto loaded = load_library(GetParam().soname, {library_symbol(slot, GetParam().symbol)});
  ASSERT_FALSE(loaded) << GetParam().what;
  EXPECT_THAT(loaded.error(), HasSubstr(GetParam().named)) << GetParam().what;
  // A failed load must leave the caller's pointer null, so that it can't be called by mistake.
  EXPECT_EQ(slot, nullptr) << GetParam().what;
}

// Each case breaks one thing: the first asks an absent library for a real function, the second a
// real library for an absent function. The lambda turns `name` into the test's suffix, which
// googletest requires to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LoadedLibraryMissing,
                         testing::Values(MissingCase{"NoSuchLibrary", "no such library", "libfennowick-absent.so.1",
                                                     "strlen", "libfennowick-absent.so.1"},
                                         MissingCase{"NoSuchFunction", "no such function", "libc.so.6",
                                                     "fennowick_absent_function", "fennowick_absent_function"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
