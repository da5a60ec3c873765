#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/shell.hpp"

namespace gtk = fennowick_lib::platform::gtk;

namespace {

struct DeviceCase {
  const char* what;
  std::vector<std::string> devices;
  bool software;
};

class SoftwareRendering : public testing::TestWithParam<DeviceCase> {};

TEST_P(SoftwareRendering, TellsCpuOnlyMachines) {
  EXPECT_EQ(gtk::software_rendering_only(GetParam().devices), GetParam().software) << GetParam().what;
}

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
    EXPECT_EQ(script.find("/*@SHELL_CONFIG@*/"), std::string::npos);
  }
}

}  // namespace
