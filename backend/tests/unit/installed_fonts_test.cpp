#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/fonts/installed_families.hpp"

namespace fonts = fennowick_lib::features::fonts::service;
using testing::ElementsAre;
using testing::IsEmpty;

// fonts-dejavu-core is on every machine that runs these tests (scripts/install-deps.sh).
TEST(InstalledFontFamilies, AnswersTheAskedFamiliesThatResolveInTheOrderAsked) {
  struct Case {
    std::vector<std::string> asked;
    std::vector<std::string> installed;
  };
  const Case cases[] = {
      {{"DejaVu Sans"}, {"DejaVu Sans"}},
      {{"Fennowick Made Up Sans"}, {}},
      {{"Fennowick Made Up Sans", "DejaVu Sans Mono", "DejaVu Sans"}, {"DejaVu Sans Mono", "DejaVu Sans"}},
      // The web view compares family names ignoring ASCII case.
      {{"dejavu sans"}, {"dejavu sans"}},
      // A family's other names, as fontconfig lists them ("DejaVu Sans,DejaVu Sans Condensed").
      {{"DejaVu Sans Condensed"}, {"DejaVu Sans Condensed"}},
      // Generic names always resolve; a name that only begins like an installed one does not.
      {{"monospace", "sans-serif", "DejaVu"}, {"monospace", "sans-serif"}},
      {{"", "Inter", "JetBrains Mono", "-apple-system", "ui-monospace"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fonts::installed_font_families_sync(c.asked), c.installed) << testing::PrintToString(c.asked);
  }
}

TEST(InstalledFontFamilies, AStrongAliasOfAnInstalledFamilyResolves) {
  // The metric aliases bind Helvetica to Nimbus Sans where urw-base35 is installed: the web view
  // draws Helvetica in it, so it must stay in a stack.
  if (fonts::installed_font_families_sync({"Nimbus Sans"}).empty()) GTEST_SKIP() << "Nimbus Sans is not installed";
  EXPECT_THAT(fonts::installed_font_families_sync({"Helvetica"}), ElementsAre("Helvetica"));
}

TEST(InstalledFontFamilies, NothingAskedNothingAnswered) {
  EXPECT_THAT(fonts::installed_font_families_sync({}), IsEmpty());
}
