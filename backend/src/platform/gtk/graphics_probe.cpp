/*
 * Finds out whether EGL offers nothing but software devices. probe_software_compositing collects
 * each device's extension string and software_rendering_only judges the list. A failed query, a
 * missing entry point or an empty list answers true, so hardware is assumed only when a device
 * shows it.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <string>
#include <vector>

#include "platform/gtk/shell.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

constexpr const char* kSoftwareDevice = "EGL_MESA_device_software";
constexpr EGLint kMostDevices = 16;

// Matches whole words in the space-separated list: "EGL_foo" is not found in "EGL_foo_bar", and
// the search goes on behind that partial hit.
bool has_extension(const std::string& extensions, const std::string& name) {
  std::size_t at = 0;
  while ((at = extensions.find(name, at)) != std::string::npos) {
    bool starts = at == 0 || extensions[at - 1] == ' ';
    std::size_t end = at + name.size();
    if (starts && (end == extensions.size() || extensions[end] == ' ')) return true;
    at = end;
  }
  return false;
}

}  // namespace

// One device without the software extension is enough for false; an empty list gives true.
bool software_rendering_only(const std::vector<std::string>& device_extensions) {
  for (const auto& extensions : device_extensions) {
    if (!has_extension(extensions, kSoftwareDevice)) return false;
  }
  return true;
}

// Lists the EGL devices without opening a display or loading a driver, so it stays cheap; it
// runs off the main thread all the same.
bool probe_software_compositing() {
  // Without a display this asks for the client extensions; EGL returns null where it does not
  // support that.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client == nullptr || !has_extension(client, "EGL_EXT_device_enumeration")) return true;
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || query_string == nullptr) return true;
  std::array<EGLDeviceEXT, kMostDevices> devices{};
  EGLint count = 0;
  // EGL writes at most kMostDevices entries and sets count to the number written, so the loop
  // stays inside the array.
  if (query_devices(kMostDevices, devices.data(), &count) != EGL_TRUE) return true;
  std::vector<std::string> extensions;
  for (EGLint i = 0; i < count; ++i) {
    const char* text = query_string(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS);
    // A device without a string is kept as empty text and therefore counts as hardware.
    extensions.emplace_back(text == nullptr ? "" : text);
  }
  return software_rendering_only(extensions);
}

}  // namespace fennowick_lib::platform::gtk
