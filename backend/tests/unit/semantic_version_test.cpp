/*
 * Checks version ordering and printing by parsing version texts and comparing the results.
 */
#include "platform/semantic_version.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <string>

namespace semantic_version = fennowick_lib::platform::semantic_version;

namespace {

// On a parse failure this records the error and returns a default version, so the remaining rows
// still run.
fennowick_lib::platform::SemanticVersion version_of(const std::string& text) {
  auto parsed = semantic_version::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : fennowick_lib::platform::SemanticVersion{};
}

TEST(SemanticVersion, OrdersByPrecedence) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  // Each pair is strictly ordered; the chain of pre-releases is the one semver.org gives.
  const Case cases[] = {
      {"0.6.2", "0.6.3"},
      {"0.6.2", "0.7.0"},
      {"0.6.2", "1.0.0"},
      {"0.6.10", "0.7.0"},
      {"0.6.9", "0.6.10"},
      {"0.9.0", "0.10.0"},
      {"0.6.3-rc.1", "0.6.3"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-9", "1.0.0-10"},
      {"1.0.0-10", "1.0.0-a"},
      {"18446744073709551614.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(semantic_version::compare(version_of(c.lower), version_of(c.higher)), std::strong_ordering::less)
        << c.lower << " < " << c.higher;
    // Checking the reverse as well catches a comparison that answers `less` whichever way round it
    // is called.
    EXPECT_EQ(semantic_version::compare(version_of(c.higher), version_of(c.lower)), std::strong_ordering::greater)
        << c.higher << " > " << c.lower;
  }
}

TEST(SemanticVersion, IgnoresBuildMetadataAndPrintsWhatItRead) {
  EXPECT_EQ(semantic_version::compare(version_of("0.6.2+build.7"), version_of("0.6.2")), std::strong_ordering::equal);
  EXPECT_EQ(semantic_version::compare(version_of("0.6.2-rc.1+a"), version_of("0.6.2-rc.1+b")),
            std::strong_ordering::equal);
  // Build metadata is left out of the comparison but kept for printing, so versions that compare
  // equal can print differently.
  EXPECT_EQ(semantic_version::to_string(version_of("1.2.3-rc.1+build.5")), "1.2.3-rc.1+build.5");
  EXPECT_EQ(semantic_version::to_string(version_of("0.6.2")), "0.6.2");
}

}  // namespace
