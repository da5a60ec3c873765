/*
 * Checks two helpers of the GTK shell: the one that decides from lists of EGL device extensions
 * whether a machine can only render in software, and the one that builds the script carrying the
 * page's settings. The first is run over a table of device lists. The second is checked by
 * searching the script's text or by parsing its settings object back out of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "platform/gtk/shell.hpp"

namespace gtk = fennowick_lib::platform::gtk;

namespace {

struct DeviceCase {
  const char* what;
  std::vector<std::string> devices;
  bool software;
};

class SoftwareRendering : public testing::TestWithParam<DeviceCase> {};

// The answer is true when every device names the software extension as a whole word, which an
// empty list of devices meets too. One device without it is enough for false.
TEST_P(SoftwareRendering, TellsCpuOnlyMachines) {
  EXPECT_EQ(gtk::software_rendering_only(GetParam().devices), GetParam().software) << GetParam().what;
}

// Both lists name the render node extension, so that one cannot tell a GPU from the software
// renderer.
const char* kLlvmpipe = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
const char* kGpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";

INSTANTIATE_TEST_SUITE_P(
    Devices, SoftwareRendering,
    testing::Values(DeviceCase{"no device at all", {}, true},
                    DeviceCase{"only the software renderer", {kLlvmpipe}, true}, DeviceCase{"a GPU", {kGpu}, false},
                    DeviceCase{"a GPU beside the software renderer", {kLlvmpipe, kGpu}, false},
                    DeviceCase{"a device naming no extensions", {""}, false},
                    DeviceCase{"a longer name is another extension", {"EGL_MESA_device_software_x"}, false},
                    DeviceCase{"the name last in the list", {"EGL_EXT_device_drm EGL_MESA_device_software"}, true}));

// The page reads the flag from the bridge's settings line, a JSON object.
TEST(BridgeScript, CarriesTheCompositingFlag) {
  for (bool software : {false, true}) {
    std::string script = gtk::bridge_script_for("main", "1.0", false, software);
    std::string expected = std::string("\"software_compositing\":") + (software ? "true" : "false");
    EXPECT_NE(script.find(expected), std::string::npos) << software;
    // The template's placeholder must be gone, replaced by the settings.
    EXPECT_EQ(script.find("/*@SHELL_CONFIG@*/"), std::string::npos);
  }
}

// The settings line, read back as the page reads it: one JSON object after the assignment.
fennowick_lib::base::json::Json shell_config_of(const std::string& script) {
  const std::string assignment = "window.__fennowick_shell_config = ";
  auto start = script.find(assignment);
  // A null result fails the callers' `is_object` assertion, so a missing line is reported there
  // instead of being parsed.
  if (start == std::string::npos) return nullptr;
  start += assignment.size();
  // JSON strings hold no raw newline, so text inside the answers cannot end the search early.
  auto end = script.find(";\n", start);
  auto parsed = fennowick_lib::base::json::parse(std::string_view(script).substr(start, end - start));
  return parsed ? *parsed : nullptr;
}

// A job's note may hold anything a file does; the page must read back exactly that text.
TEST(BridgeScript, CarriesTheAnswersGivenAheadExactly) {
  // Quotes and the backslash need JSON escapes, `</script>` could end an inline script, U+2028
  // counts as a line end in older JavaScript, and the emoji lies outside the 16-bit range.
  const std::string markdown = "# \"Quoted\" \\ title\n\n</script><!-- line\u2028separator; caf\u00e9 \U0001F600\n";
  fennowick_lib::base::json::Json answers = {{"pdf_job", {{"markdown", markdown}, {"style", "print"}}}};
  auto config = shell_config_of(gtk::bridge_script_for("pdf", "1.0", false, true, answers));
  ASSERT_TRUE(config.is_object());
  EXPECT_EQ(config["answered"], answers);
  EXPECT_EQ(config["answered"]["pdf_job"]["markdown"].get<std::string>(), markdown);
  EXPECT_EQ(config["label"], "pdf");
}

// The key is left out altogether, not set to null or to an empty object.
TEST(BridgeScript, NamesNoAnswersWhenNoneAreGiven) {
  auto config = shell_config_of(gtk::bridge_script_for("main", "1.0", false));
  ASSERT_TRUE(config.is_object());
  EXPECT_FALSE(config.contains("answered"));
}

}  // namespace
