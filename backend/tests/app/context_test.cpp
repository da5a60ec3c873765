/*
 * Checks the start-up configuration from both ends: the context the program really builds, and the
 * readers for versions and configuration text given small inputs. The first group shares one
 * context, built before its tests and read without being changed. Its expectations repeat the
 * shipped values, so a deliberate change of version, window or policy must be made here as well.
 * The second group needs no context and covers accepted forms, defaults and the exact error texts.
 */
#include "app/context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <regex>
#include <string>

namespace app = fennowick_lib::app;
namespace platform = fennowick_lib::platform;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The test framework makes a new fixture object for each test, so the context is held in a static
// member and built once for the suite. Tests receive it as const and cannot affect one another
// through it.
class GeneratedContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto built = app::build_context();
    ASSERT_TRUE(built.ok()) << built.error();
    // The value is moved out only after the check above, since a failed build holds an error in
    // its place.
    context_ = new app::GeneratedContext(std::move(built).value());
  }
  static void TearDownTestSuite() {
    delete context_;
    // Clearing the pointer keeps a deleted context from being reached if the suite is set up
    // again.
    context_ = nullptr;
  }
  static const app::GeneratedContext& context() { return *context_; }

 private:
  static inline app::GeneratedContext* context_ = nullptr;
};

TEST_F(GeneratedContextTest, CarriesTheProductsIdentity) {
  const auto& config = context().config;
  EXPECT_EQ(config.product_name, "Fennowick");
  // The same version appears in parts in the package test below, so a version change touches both
  // places.
  EXPECT_EQ(config.version, "0.6.2");
  // At least two parts joined by dots are required, each starting with a lower-case letter: "a.b"
  // passes, while "a" and "A.b" do not.
  EXPECT_TRUE(std::regex_match(config.identifier, std::regex(R"([a-z][a-z0-9-]*(\.[a-z][a-z0-9-]*)+)")))
      << config.identifier;
  EXPECT_EQ(config.frontend_dist, "../build");
  // The matcher compares order as well as content, so rearranging the icons fails too.
  EXPECT_THAT(config.icons, ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"));
}

TEST_F(GeneratedContextTest, OpensOneHiddenMainWindow) {
  const auto& windows = context().config.windows;
  // Asserted, not merely expected, because the next line reads the first element.
  ASSERT_EQ(windows.size(), 1u);
  const auto& main = windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Fennowick");
  EXPECT_EQ(main.width, 1200.0);
  EXPECT_EQ(main.height, 820.0);
  // The window starts hidden, so showing it is a separate step after creation.
  EXPECT_FALSE(main.visible);
  EXPECT_EQ(main.title_bar_style, platform::TitleBarStyle::Overlay);
  EXPECT_TRUE(main.hidden_title);
  ASSERT_TRUE(main.traffic_light_position.has_value());
  EXPECT_EQ(main.traffic_light_position->x, 20.0);
  EXPECT_EQ(main.traffic_light_position->y, 22.0);
  ASSERT_TRUE(main.background.has_value());
  // These four channels are the colour FBFAF7 in hexadecimal, fully opaque.
  EXPECT_EQ(main.background->red, 251);
  EXPECT_EQ(main.background->green, 250);
  EXPECT_EQ(main.background->blue, 247);
  EXPECT_EQ(main.background->alpha, 255);
  EXPECT_FALSE(main.drag_drop_enabled);
  // The shell's defaults for everything else.
  EXPECT_FALSE(main.position.has_value());
  EXPECT_FALSE(main.center);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.focused);
}

TEST_F(GeneratedContextTest, GovernsEveryPageWithTheFiveDirectivePolicy) {
  // The whole text is compared, so adding a source, reordering directives or changing a blank
  // fails. The literals are joined as they stand; the blank at the end of each line separates the
  // directives.
  EXPECT_EQ(context().config.content_security_policy,
            "default-src 'self'; img-src 'self' data: blob: fennowick-asset:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; connect-src ipc: http://ipc.localhost");
}

TEST_F(GeneratedContextTest, ConfiguresOnlyTheUpdater) {
  const auto& plugins = context().config.plugins;
  ASSERT_TRUE(plugins.is_object());
  // Counting the plugins, and below the updater's own keys, makes an unexpected extra setting fail
  // as well as a missing one.
  ASSERT_EQ(plugins.size(), 1u);
  const auto& updater = plugins.at("updater");
  ASSERT_EQ(updater.size(), 2u);
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  std::string endpoint = updater.at("endpoints")[0].get<std::string>();
  // The host is left open, but the scheme must be https and the path is fixed.
  EXPECT_TRUE(std::regex_match(endpoint, std::regex(R"(https://[A-Za-z0-9.-]+/fennowick/latest\.json)"))) << endpoint;

  // The key is a minisign public-key file (a comment line and a key line) in standard Base64.
  std::string key = updater.at("pubkey").get<std::string>();
  EXPECT_EQ(key.size(), 152u);
  // Decoding turns four characters into at most three bytes, so a buffer as long as the encoded
  // text has room to spare: 152 characters give no more than 114 bytes.
  std::string decoded(key.size(), '\0');
  std::size_t length = 0;
  // No characters are set to be ignored and no end pointer is passed, so the call fails unless the
  // entire text is valid Base64.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), key.data(), key.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  decoded.resize(length);
  EXPECT_TRUE(decoded.starts_with("untrusted comment: ")) << decoded;
  // Two line feeds mean that both lines are ended, the key line included.
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '\n'), 2) << decoded;
}

TEST_F(GeneratedContextTest, HoldsThePackageInformationIconAndFrontEnd) {
  const auto& package = context().package;
  EXPECT_EQ(package.name, "Fennowick");
  EXPECT_EQ(package.version.major, 0u);
  EXPECT_EQ(package.version.minor, 6u);
  EXPECT_EQ(package.version.patch, 2u);
  // A release has neither a pre-release nor a build part, and both are then empty strings.
  EXPECT_EQ(package.version.pre, "");
  EXPECT_EQ(package.version.build, "");
  EXPECT_EQ(package.description, "Single-file Markdown viewer and editor");
  EXPECT_EQ(package.crate_name, "fennowick");
  EXPECT_FALSE(package.authors.empty());

  EXPECT_EQ(context().default_icon.width, 32u);
  EXPECT_EQ(context().default_icon.height, 32u);
  // The pixels are raw, four bytes each: 32 times 32 times 4 is 4096.
  EXPECT_EQ(context().default_icon.rgba.size(), 4096u);

  // Asserted first because the next line follows the pointer.
  ASSERT_NE(context().assets, nullptr);
  EXPECT_TRUE(context().assets->lookup("/index.html").has_value());
}

TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
  // The defaults let a refused row give just its text and false, and let an accepted one leave out
  // the parts it lacks.
  struct Case {
    const char* text;
    bool valid;
    std::uint64_t major = 0, minor = 0, patch = 0;
    const char* pre = "";
    const char* build = "";
  };
  // Some rows are pairs that mark a boundary. A numeric pre-release part may not start with a zero
  // ("-01"), but a build part may ("+001"). The largest 64-bit number is accepted as a major
  // version and the next one is refused, so overflow is an error and does not wrap. Blanks around
  // the text are not trimmed.
  const Case cases[] = {
      {"0.6.2", true, 0, 6, 2},
      {"0.0.0", true, 0, 0, 0},
      {"10.20.30", true, 10, 20, 30},
      {"1.2.3-rc.1+b5", true, 1, 2, 3, "rc.1", "b5"},
      {"1.2.3-alpha-1", true, 1, 2, 3, "alpha-1"},
      {"1.2.3-0.a", true, 1, 2, 3, "0.a"},
      {"1.2.3+001.exp-sha", true, 1, 2, 3, "", "001.exp-sha"},
      {"18446744073709551615.0.0", true, 18446744073709551615ULL, 0, 0},
      {"01.2.3", false},
      {"1.02.3", false},
      {"1.2.03", false},
      {"1.2", false},
      {"1", false},
      {"", false},
      {"1.2.3.4", false},
      {"1..3", false},
      {".1.2", false},
      {"a.b.c", false},
      {"1.2.x", false},
      {"v1.2.3", false},
      {" 1.2.3", false},
      {"1.2.3 ", false},
      {"1.2.3-", false},
      {"1.2.3+", false},
      {"1.2.3-rc..1", false},
      {"1.2.3-01", false},
      {"1.2.3-rc_1", false},
      {"1.2.3+b+c", false},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& c : cases) {
    auto version = app::parse_semantic_version(c.text);
    // The assertion stops the test on a wrong verdict, so the code below never reads a version
    // from a failure or an error from a success.
    ASSERT_EQ(version.ok(), c.valid) << "\"" << c.text << "\"";
    if (!c.valid) {
      // The refused text is repeated unaltered, blanks included: " 1.2.3" gives two blanks after
      // "version".
      EXPECT_EQ(version.error(), std::string("invalid version ") + c.text);
      continue;
    }
    EXPECT_EQ(version->major, c.major) << c.text;
    EXPECT_EQ(version->minor, c.minor) << c.text;
    EXPECT_EQ(version->patch, c.patch) << c.text;
    EXPECT_EQ(version->pre, c.pre) << c.text;
    EXPECT_EQ(version->build, c.build) << c.text;
  }
}

// Wraps window text in a configuration with every other section the reader needs. The text is
// placed inside the array brackets, so it may hold several windows separated by commas.
std::string config_with_window(const std::string& window) {
  return R"({"productName": "P", "version": "1.0.0", "identifier": "io.example.p", "build": {},
             "app": {"windows": [)" +
         window + R"(], "security": {"csp": "default-src 'self'"}}, "bundle": {"icon": []}})";
}

TEST(ApplicationConfig, ReadsWindowDefaultsAndRefusesBadValues) {
  // Two windows go in, and the second opts out of creation, so one comes back with its defaults
  // filled in.
  auto plain = app::read_application_config(config_with_window(R"({"label": "a"}, {"label": "b", "create": false})"));
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_EQ(plain->windows.size(), 1u) << "a window not created at start-up is left out";
  EXPECT_EQ(plain->windows[0].label, "a");
  EXPECT_EQ(plain->windows[0].page, "index.html");
  EXPECT_TRUE(plain->windows[0].visible);
  EXPECT_EQ(plain->windows[0].title_bar_style, platform::TitleBarStyle::Visible);
  EXPECT_FALSE(plain->windows[0].background.has_value());
  EXPECT_TRUE(plain->plugins.empty());

  auto translucent =
      app::read_application_config(config_with_window(R"({"label": "a", "backgroundColor": "#0a0B0c80"})"));
  ASSERT_TRUE(translucent.ok()) << translucent.error();
  ASSERT_TRUE(translucent->windows[0].background.has_value());
  EXPECT_EQ(translucent->windows[0].background->red, 10);
  EXPECT_EQ(translucent->windows[0].background->green, 11);
  EXPECT_EQ(translucent->windows[0].background->blue, 12);
  EXPECT_EQ(translucent->windows[0].background->alpha, 128);

  // The cases cover wrong digit counts, a missing "#" in text of otherwise fitting length, and a
  // letter that is no hexadecimal digit. The blank and the minus sign matter because common number
  // parsers accept both before the digits.
  for (const char* colour : {"#FBFAF", "FBFAF7F", "#FBFAFG", "#12345G", "# 12345", "#-1FFFF", "#FBFAF7F"}) {
    auto bad = app::read_application_config(
        config_with_window(std::string(R"({"label": "a", "backgroundColor": ")") + colour + "\"}"));
    ASSERT_FALSE(bad.ok()) << colour;
    EXPECT_EQ(bad.error(), std::string("invalid colour ") + colour);
  }

  // Text that is not complete JSON comes back as a failed result, like a missing field, and not as
  // an exception.
  EXPECT_FALSE(app::read_application_config("{").ok());
  auto no_label = app::read_application_config(config_with_window("{}"));
  EXPECT_FALSE(no_label.ok());
  auto no_csp = app::read_application_config(R"({"productName": "P", "version": "1", "identifier": "i", "build": {},
                                                  "app": {"windows": []}, "bundle": {"icon": []}})");
  ASSERT_FALSE(no_csp.ok());
  // The error must name the absent section, which shows that this is what was refused and not the
  // short version "1" in the same text.
  EXPECT_THAT(no_csp.error(), HasSubstr("security"));
}

}  // namespace
