// The program links none of the libraries it opens when first needed (platform/loaded_library.hpp):
// each linked library is mapped and relocated before main, on every start of a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> needed_libraries(const std::string& binary) {
  std::string out;
  std::string command = std::string(FENNOWICK_OBJDUMP) + " -p '" + binary + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, read);
  ::pclose(pipe);
  std::vector<std::string> needed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    std::string name;
    if (words >> tag >> name && tag == "NEEDED") needed.push_back(name);
  }
  return needed;
}

TEST(LinkedLibraries, LeaveOutTheOnesOpenedOnUse) {
  auto needed = needed_libraries(FENNOWICK_BINARY);
  // The web view's own library: the listing was read at all.
  ASSERT_NE(std::find_if(needed.begin(), needed.end(),
                         [](const std::string& name) { return name.starts_with("libwebkit2gtk-4.1.so"); }),
            needed.end());
  for (const char* opened : {"libcurl.so", "libarchive.so", "libsodium.so", "libpoppler-glib.so", "libpoppler.so"}) {
    for (const auto& name : needed) EXPECT_FALSE(name.starts_with(opened)) << name << " is linked";
  }
}

}  // namespace
