/*
 * Feeds hand-written manifest texts to manifest::parse, then passes the result to manifest::offer
 * with a fixed running version and a platform key. The two stages fail separately: parse refuses a
 * text as a whole, while a bad entry for one platform surfaces when offer is asked for that
 * platform. An offer ends in one of three ways, which the tests keep apart: an error, a success
 * without a download, or a success holding one. The tests share two text and version helpers but
 * no state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/semantic_version.hpp"
#include "platform/updater/manifest.hpp"

namespace manifest = fennowick_lib::platform::updater::manifest;
namespace semantic_version = fennowick_lib::platform::semantic_version;
using testing::HasSubstr;

namespace {

// Both arguments are pasted in unescaped. `extra` must be one or more complete members without a
// comma at either end, because the commas around it are already written here.
std::string manifest_text(const std::string& version, const std::string& extra = R"("notes": "Faster start")") {
  return R"({"version": ")" + version + R"(", )" + extra + R"(, "pub_date": "2025-06-01T12:00:00Z",
             "platforms": {"linux-x86_64": {"url": "https://example.test/f.tar.gz", "signature": "c2ln"},
                           "linux-aarch64": {"url": "https://example.test/a.tar.gz", "signature": "YQ=="}}})";
}

// The expected results in the version table further down hold only against 0.6.2.
fennowick_lib::platform::SemanticVersion running_version() { return semantic_version::parse("0.6.2").value(); }

TEST(UpdateManifest, ReadsTheOfferedVersionNotesDateAndPlatforms) {
  auto parsed = manifest::parse(manifest_text("0.7.0-rc.1"));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->version_text, "0.7.0-rc.1");
  EXPECT_EQ(parsed->version.minor, 7u);
  EXPECT_EQ(parsed->version.pre, "rc.1");
  EXPECT_EQ(parsed->notes, "Faster start");
  EXPECT_EQ(parsed->pub_date, "2025-06-01T12:00:00Z");
  ASSERT_EQ(parsed->platforms.size(), 2u);
  EXPECT_EQ(parsed->platforms.at("linux-x86_64").url, "https://example.test/f.tar.gz");
  EXPECT_EQ(parsed->platforms.at("linux-x86_64").signature, "c2ln");
  EXPECT_EQ(parsed->raw.at("version"), "0.7.0-rc.1");

  // Null notes and absent notes both give an empty optional. A value of another type, such as 3,
  // is an error instead, as the next test shows.
  for (const char* notes : {R"("notes": null)", R"("other": 1)"}) {
    auto without = manifest::parse(manifest_text("0.7.0", notes));
    ASSERT_TRUE(without.ok()) << without.error();
    EXPECT_FALSE(without->notes.has_value()) << notes;
  }
}

TEST(UpdateManifest, RefusesWhatItCannotUse) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "at line 1 column"},
      {"[]", "not a JSON object"},
      {R"({"pub_date": "d", "platforms": {}})", "missing field `version`"},
      {R"({"version": "v0.7", "pub_date": "d", "platforms": {}})", "invalid version v0.7"},
      {R"({"version": 7, "pub_date": "d", "platforms": {}})", "expected a string"},
      {R"({"version": "0.7.0", "notes": 3, "pub_date": "d", "platforms": {}})", "expected a string"},
      {R"({"version": "0.7.0", "platforms": {}})", "missing field `pub_date`"},
      {R"({"version": "0.7.0", "pub_date": "d"})", "missing field `platforms`"},
      {R"({"version": "0.7.0", "pub_date": "d", "platforms": []})", "`platforms` is not an object"},
  };
  for (const auto& c : cases) {
    auto parsed = manifest::parse(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    // The shared prefix and the specific reason are matched apart, so text between them, such as a
    // parser position, may vary.
    EXPECT_THAT(parsed.error(), HasSubstr("The update manifest is not valid: ")) << c.text;
    EXPECT_THAT(parsed.error(), HasSubstr(c.reason)) << c.text;
  }
}

TEST(UpdateManifest, AnUnusableEntrySpoilsOnlyItsOwnPlatform) {
  struct Case {
    const char* entry;
    const char* reason;
  };
  const Case cases[] = {
      {R"("u")", "the entry of linux-aarch64 is not an object"},
      {R"({"signature": "s"})", "missing field `url`"},
      {R"({"url": "http://e.test/f", "signature": "s"})", "the download of linux-aarch64 is not an https URL"},
      {R"({"url": "https://e.test/f", "signature": ""})", "the signature of linux-aarch64 is empty"},
  };
  for (const auto& c : cases) {
    // The broken entry stands before the good one, so a parser that gave up at the first bad entry
    // would lose linux-x86_64 too. The date "d" passes, which shows that parse does not require
    // pub_date to look like a date.
    std::string text = std::string(R"({"version": "0.7.0", "pub_date": "d", "platforms": {"linux-aarch64": )") +
                       c.entry + R"(, "linux-x86_64": {"url": "https://e.test/x", "signature": "c2ln"}}})";
    auto parsed = manifest::parse(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto here = manifest::offer(*parsed, running_version(), "linux-x86_64");
    ASSERT_TRUE(here.ok()) << here.error();
    EXPECT_EQ((*here)->url, "https://e.test/x");
    auto there = manifest::offer(*parsed, running_version(), "linux-aarch64");
    ASSERT_FALSE(there.ok()) << c.entry;
    EXPECT_THAT(there.error(), HasSubstr("The update manifest is not valid: ")) << c.entry;
    EXPECT_THAT(there.error(), HasSubstr(c.reason)) << c.entry;
  }
}

TEST(UpdateManifest, OffersOnlyAVersionGreaterThanTheRunningOne) {
  struct Case {
    const char* version;
    bool offered;
  };
  // Numbers compare as numbers, so 0.6.10 is above 0.6.2 although it sorts lower as text. A
  // pre-release ranks below its own release: 0.6.2-rc.1 is older than 0.6.2, but 0.6.3-beta is
  // newer. Build metadata does not count, so 0.6.2+rebuild equals the running version.
  const Case cases[] = {{"0.6.2", false},      {"0.6.1", false},     {"0.5.9", false}, {"0.6.2+rebuild", false},
                        {"0.6.2-rc.1", false}, {"0.6.3-beta", true}, {"0.6.3", true},  {"0.7.0", true},
                        {"1.0.0", true},       {"0.6.10", true}};
  for (const auto& c : cases) {
    auto parsed = manifest::parse(manifest_text(c.version));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto offered = manifest::offer(*parsed, running_version(), "linux-x86_64");
    ASSERT_TRUE(offered.ok()) << offered.error();
    // Having nothing newer is a success with an empty optional, so callers must test both layers
    // before reading the download.
    EXPECT_EQ(offered->has_value(), c.offered) << c.version;
    if (c.offered) EXPECT_EQ((*offered)->url, "https://example.test/f.tar.gz");
  }
}

TEST(UpdateManifest, ANewerVersionWithoutThisPlatformIsAnError) {
  auto parsed = manifest::parse(manifest_text("0.7.0"));
  ASSERT_TRUE(parsed.ok());
  // The manifest has no linux-riscv64 entry. That matters only once the version is found to be
  // newer: 0.7.0 fails here, while 0.6.0 below succeeds with nothing to offer.
  auto offered = manifest::offer(*parsed, running_version(), "linux-riscv64");
  ASSERT_FALSE(offered.ok());
  EXPECT_EQ(offered.error(), "Fennowick 0.7.0 is out, but not for linux-riscv64");
  // An older one is simply not offered, whatever its platforms.
  auto older = manifest::parse(manifest_text("0.6.0"));
  ASSERT_TRUE(older.ok());
  EXPECT_FALSE(manifest::offer(*older, running_version(), "linux-riscv64")->has_value());
#if defined(__x86_64__)
  EXPECT_EQ(manifest::platform_key(), "linux-x86_64");
#endif
}

}  // namespace
