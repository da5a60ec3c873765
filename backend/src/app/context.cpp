/*
 * Turns the compiled-in JSON texts, icon bytes and asset table into the one GeneratedContext the
 * shell is built from. context() runs build_context() on a second thread, and that wraps
 * assemble_context(), which reads the configuration, parses its version and resolves the
 * permission grant before it fills in the result. Failures travel up as base::Result errors;
 * exceptions from JSON access become such errors in read_application_config() and build_context().
 * Only context() ends the process on a failure.
 */
#include "app/context.hpp"

#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/asset_table.hpp"
#include "base/json/parse.hpp"
#include "platform/permission_catalogue.hpp"
#include "platform/semantic_version.hpp"

namespace fennowick_lib::embedded {
extern const std::string_view application_config_json;
extern const std::string_view capability_default_json;
extern const std::string_view default_window_icon_rgba;
}  // namespace fennowick_lib::embedded

namespace fennowick_lib::app {

namespace {

using base::json::Json;

// Accepts "#rrggbb" or "#rrggbbaa" in either case. "#1a2b3c" gives 26, 43, 60 with alpha 255;
// "#1a2b3c80" gives the same colour with alpha 128. The length is settled first so that the fixed
// offsets below stay inside the text.
base::Result<platform::Rgba> parse_colour(const std::string& text) {
  if (text.size() != 7 && text.size() != 9) return base::fail("invalid colour " + text);
  if (text[0] != '#') return base::fail("invalid colour " + text);
  // stoul alone would take "5G" as 5 and " 5" or "-1" as numbers.
  for (std::size_t at = 1; at < text.size(); ++at) {
    if (!std::isxdigit(static_cast<unsigned char>(text[at]))) return base::fail("invalid colour " + text);
  }
  auto channel = [&](std::size_t at) {
    return static_cast<unsigned char>(std::stoul(text.substr(at, 2), nullptr, 16));
  };
  try {
    platform::Rgba colour{channel(1), channel(3), channel(5), 255};
    if (text.size() == 9) colour.alpha = channel(7);
    return colour;
  } catch (const std::exception&) {
    return base::fail("invalid colour " + text);
  }
}

// Names match exactly, and anything else, "overlay" in lower case included, falls back to Visible
// without an error.
platform::TitleBarStyle title_bar_style(const std::string& name) {
  if (name == "Overlay") return platform::TitleBarStyle::Overlay;
  if (name == "Transparent") return platform::TitleBarStyle::Transparent;
  return platform::TitleBarStyle::Visible;
}

// Only the label is required. A default stands in for a missing key alone: a value that cannot be
// converted throws, as a missing label does, and read_application_config() catches it. A bad
// colour comes back as an error instead.
base::Result<platform::WindowConfig> read_window(const Json& value) {
  platform::WindowConfig window;
  window.label = value.at("label").get<std::string>();
  window.page = value.value("url", std::string("index.html"));
  window.title = value.value("title", std::string());
  window.width = value.value("width", 800.0);
  window.height = value.value("height", 600.0);
  window.visible = value.value("visible", true);
  window.center = value.value("center", false);
  window.resizable = value.value("resizable", true);
  window.focused = value.value("focus", true);
  window.drag_drop_enabled = value.value("dragDropEnabled", true);
  window.title_bar_style = title_bar_style(value.value("titleBarStyle", std::string("Visible")));
  window.hidden_title = value.value("hiddenTitle", false);
  if (value.contains("trafficLightPosition")) {
    const auto& position = value["trafficLightPosition"];
    // at() makes both x and y mandatory once the position is given; half a position fails the
    // whole configuration.
    window.traffic_light_position =
        platform::LogicalPoint{position.at("x").get<double>(), position.at("y").get<double>()};
  }
  if (value.contains("backgroundColor")) {
    auto colour = parse_colour(value["backgroundColor"].get<std::string>());
    if (!colour) return std::move(colour).take_error();
    window.background = *colour;
  }
  return window;
}

}  // namespace

base::Result<platform::SemanticVersion> parse_semantic_version(std::string_view text) {
  return platform::semantic_version::parse(text);
}

base::Result<ApplicationConfig> read_application_config(std::string_view json_text) {
  auto document = base::json::parse(json_text);
  if (!document) return std::move(document).take_error();
  try {
    const Json& root = *document;
    ApplicationConfig config;
    config.product_name = root.at("productName").get<std::string>();
    config.version = root.at("version").get<std::string>();
    config.identifier = root.at("identifier").get<std::string>();
    config.frontend_dist = root.at("build").value("frontendDist", std::string());
    config.dev_url = root.at("build").value("devUrl", std::string());
    for (const auto& window : root.at("app").at("windows")) {
      // Skipped before read_window(), so an entry with create false needs no label.
      if (!window.value("create", true)) continue;
      auto parsed = read_window(window);
      if (!parsed) return std::move(parsed).take_error();
      config.windows.push_back(std::move(parsed).value());
    }
    config.content_security_policy = root.at("app").at("security").at("csp").get<std::string>();
    for (const auto& icon : root.at("bundle").at("icon")) config.icons.push_back(icon.get<std::string>());
    // operator[] on a const document must not meet a missing key, so contains() comes first.
    if (root.contains("plugins")) config.plugins = root["plugins"];
    return config;
  } catch (const std::exception& error) {
    return base::fail(error.what());
  }
}

namespace {

base::Result<GeneratedContext> assemble_context() {
  auto config = read_application_config(embedded::application_config_json);
  if (!config) return std::move(config).take_error();
  auto version = parse_semantic_version(config->version);
  if (!version) return std::move(version).take_error();

  // Parsed again for "package", which read_application_config() does not read. The result goes
  // unchecked because the same text has just parsed there.
  auto document = base::json::parse(embedded::application_config_json);
  const Json& package = (*document)["package"];
  auto grant = base::json::parse(embedded::capability_default_json);
  if (!grant) return base::fail("the permission grant is not valid JSON: " + grant.error());
  auto permissions = platform::permissions::resolve_grant(*grant);
  if (!permissions) return std::move(permissions).take_error();

  GeneratedContext generated;
  // Moved only now, as the version above is parsed from config->version.
  generated.config = std::move(config).value();
  generated.assets = std::make_shared<AssetTable>(AssetTable::embedded());
  const auto& icon = embedded::default_window_icon_rgba;
  // The span points at the embedded bytes and copies nothing. At four bytes a pixel, 32 by 32
  // takes 4096 bytes.
  generated.default_icon = platform::Icon{
      32, 32, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(icon.data()), icon.size())};
  generated.package.name = package.value("name", std::string("Fennowick"));
  generated.package.version = std::move(version).value();
  generated.package.authors = package.value("authors", std::string());
  generated.package.description = package.value("description", std::string());
  generated.package.crate_name = package.value("crateName", std::string("fennowick"));
  generated.permissions = std::move(permissions).value();
  return generated;
}

}  // namespace

// Also the barrier for exceptions: one that left the thread function in context() would end the
// process through std::terminate, without the message printed there.
base::Result<GeneratedContext> build_context() {
  try {
    return assemble_context();
  } catch (const std::exception& error) {
    return base::fail(error.what());
  }
}

GeneratedContext context() {
  struct Job {
    // Empty until the thread stores its result; it is read only after the join.
    std::optional<base::Result<GeneratedContext>> result;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  // std::thread has no way to set a stack size, hence pthreads. The thread borrows job from this
  // frame, so the join must come before any return.
  int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        static_cast<Job*>(data)->result.emplace(build_context());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    // pthread_create returns its error number instead of setting errno, so the text comes from
    // started.
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(started));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    std::fprintf(stderr, "the generated context failed during its creation: %s\n",
                 job.result ? job.result->error().c_str() : "no result");
    std::exit(101);
  }
  return std::move(*job.result).value();
}

}  // namespace fennowick_lib::app
