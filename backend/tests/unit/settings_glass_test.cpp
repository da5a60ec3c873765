// Windows draw on the CPU where the machine has no GPU unless the stored settings choose a glass
// blur: new windows take the choice when they are built, open ones when it is stored.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "features/settings/glass.hpp"
#include "features/settings/service.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/settings_window.hpp"
#include "features/workspace/window.hpp"
#include "platform/window.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"

namespace glass = fennowick_lib::features::settings::glass;
namespace settings_service = fennowick_lib::features::settings::service;
namespace workspace_window = fennowick_lib::features::workspace::window;
namespace settings_window = fennowick_lib::features::workspace::settings_window;
using fennowick_lib::base::json::Object;
using fennowick_lib::platform::Compositing;
using fennowick_lib::platform::ipc::CallingWindow;
using fennowick_lib::test_support::FakeApp;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Pairs the text of a settings file with whether it counts as choosing a blur.
struct StoredGlassCase {
  const char* stored;
  bool chosen;
};

class StoredGlassBlur : public testing::TestWithParam<StoredGlassCase> {};

TEST_P(StoredGlassBlur, ChoosesABlurUnlessItIsOffOrAbsent) {
  auto stored = settings_service::parse_settings_store(GetParam().stored);
  // Each text must load, also where the blur has the wrong type: a string or null there is a
  // matter for `blur_chosen`, not a parse error.
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(glass::blur_chosen(*stored), GetParam().chosen) << GetParam().stored;
}

INSTANTIATE_TEST_SUITE_P(Values, StoredGlassBlur,
                         testing::Values(StoredGlassCase{R"({"settings": {}})", false},
                                         StoredGlassCase{R"({"settings": {"font_size": 1.125}})", false},
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": 24}})", true},
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": 0}})", false},
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": -8}})", false},
                                         // The page rounds: 0.4 shows no blur, 0.5 a blur of 1 px.
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": 0.4}})", false},
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": 0.5}})", true},
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": 400}})", true},
                                         // The page shows its default blur for a value that is no number.
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": "12"}})", true},
                                         StoredGlassCase{R"({"settings": {"glass_blur_px": null}})", true}));

// Opens real workspace and settings windows on a fake app whose data folder is temporary, so each
// test decides what the settings file holds before the windows are built.
class GlassWindows : public testing::Test {
 protected:
  // The app is leaked on purpose, because timers started by built windows still refer to it after
  // the test ends. Its data folder and the two managed objects are set up before any window is
  // opened.
  GlassWindows() : app(FakeApp::leaked()) {
    app.set_app_data_dir(tmp.path() / "data");
    app.manage_new<settings_window::SettingsTargets>();
    app.manage_new<fennowick_lib::features::workspace::roots::WindowRoots>();
  }
  ~GlassWindows() override {
    // Leave nothing for the reveal timers to show in a later test.
    for (const auto& label : app.window_labels()) app.destroy_window(label);
  }

  // Replaces the settings file below the data folder set in the constructor. Windows that are
  // already open are not told; only those built afterwards can pick it up.
  void store_file(std::string_view text) {
    auto file = tmp.path() / "data" / "fennowick" / "settings.json";
    std::filesystem::create_directories(file.parent_path());
    write_text(file, text);
  }
  // Opens one workspace window and the settings window and returns the compositing each was built
  // with, in that order. The labels looked up are fixed, so windows from an earlier call have to
  // be destroyed first, or the lookup could read one built under the previous file.
  std::vector<Compositing> built_windows() {
    std::vector<Compositing> built;
    EXPECT_TRUE(workspace_window::open_new_window(app).ok());
    EXPECT_TRUE(settings_window::open_settings_window(app, CallingWindow{"main"}, std::nullopt, std::nullopt).ok());
    for (const char* label : {"main", "settings"}) built.push_back(app.window(label)->config.compositing);
    return built;
  }

  TempFolder tmp;
  FakeApp& app;  // the reveal timers of built windows outlive the test
};

TEST_F(GlassWindows, NewWindowsDrawOnTheCpuUnlessTheStoredSettingsChooseABlur) {
  EXPECT_THAT(built_windows(), ElementsAre(Compositing::CpuWithoutGpu, Compositing::CpuWithoutGpu)) << "no file";
  for (const auto& label : app.window_labels()) app.destroy_window(label);

  store_file(R"({"settings": {"glass_blur_px": 24}})");
  EXPECT_THAT(built_windows(), ElementsAre(Compositing::Gl, Compositing::Gl));
  for (const auto& label : app.window_labels()) app.destroy_window(label);

  // A damaged file leaves the page with no settings and so no blur.
  store_file(R"({"settings": {"glass_blur_px": 24,}})");
  EXPECT_THAT(built_windows(), ElementsAre(Compositing::CpuWithoutGpu, Compositing::CpuWithoutGpu)) << "damaged";
}

// Covers windows that are already open, first through the command that stores settings and then
// through the step that applies a loaded file.
TEST_F(GlassWindows, StoringABlurMovesEveryOpenWindowToGlOnce) {
  app.add_window("main");
  app.add_window("settings");
  // Stores the entries as the settings window would and waits for the command, so its effect on
  // the windows can be checked right after.
  const auto set = [this](std::string_view entries) {
    auto parsed = fennowick_lib::base::json::parse(entries);
    auto done = settings_service::set_settings(Object{*parsed}, app, CallingWindow{"settings"}).wait();
    EXPECT_TRUE(done.ok()) << done.error();
  };

  // An unrelated key, zero and a negative value choose no blur, so storing them must leave the
  // windows alone.
  for (const char* entries : {R"({"font_size": 1.125})", R"({"glass_blur_px": 0})", R"({"glass_blur_px": -4})"}) {
    set(entries);
    EXPECT_THAT(app.actions(), IsEmpty()) << entries;
  }
  set(R"({"glass_blur_px": 16, "font_size": 1})");
  // One action for each window, not just for the settings window that made the call.
  EXPECT_THAT(app.actions(), ElementsAre("composite main", "composite settings"));
  EXPECT_EQ(app.window("main")->config.compositing, Compositing::Gl);

  // At start-up the configured window takes what the file holds.
  app.clear_records();
  auto stored = settings_service::load_settings(app);
  ASSERT_TRUE(stored.ok());
  // The file now holds the blur of 16 stored above, and applying it issues the action for both
  // windows again although they were already moved to `Gl`.
  glass::follow_stored(app, *stored);
  EXPECT_THAT(app.actions(), ElementsAre("composite main", "composite settings"));
}

}  // namespace
