/*
 * Sorts a start of the process into a help text, a usage error, a PDF written without windows, or
 * the windowed application, and ends the process with a status for each. For windows it fills a
 * builder with state objects, services and hooks, builds the application from the generated
 * configuration, and gives control to the event loop until that returns a status. The order
 * matters: the help and PDF paths exit before a builder exists, and the state objects are
 * registered before the build so that commands find them.
 */
#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands.hpp"
#include "app/context.hpp"
#include "app/hooks.hpp"
#include "app/log_format.hpp"
#include "app/pdf.hpp"
#include "app/run_events.hpp"
#include "features/file_search/state.hpp"
#include "features/print/cli.hpp"
#include "features/vault_session/window_tabs.hpp"
#include "features/watcher/registry.hpp"
#include "features/workspace/handoff.hpp"
#include "features/workspace/represented_file.hpp"
#include "features/workspace/restart.hpp"
#include "features/workspace/roots.hpp"
#include "features/workspace/service.hpp"
#include "features/workspace/settings_window.hpp"
#include "features/workspace/window.hpp"
#include "platform/application.hpp"
#include "platform/log.hpp"
#include "platform/process_info.hpp"
#include "platform/updater/service.hpp"

namespace fennowick_lib::embedded {
// Set by the build: empty but for the updater's test variant.
extern const std::string_view updater_ca_file;
}  // namespace fennowick_lib::embedded

namespace fennowick_lib::app {

namespace {

constexpr std::string_view kRunLog = "fennowick_lib::app";

constexpr std::string_view kHelp =
    "usage: fennowick [note.md | folder]...\n"
    "       fennowick pdf input.md -o output.pdf [--style screen|print]\n"
    "\n"
    "Without \"pdf\", opens the notes and folders named (else the last ones) in windows, which\n"
    "needs a display. \"fennowick pdf\" writes a Markdown note to a PDF of one continuous page,\n"
    "without a window or a display.\n";

constexpr std::string_view kNeedsDisplay =
    "fennowick: the windows need a display and none could be opened; \"fennowick pdf\" runs without one";

// Only the first argument counts: "--help" after a note's name goes on to the command line parser
// instead.
bool asks_for_help(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "--help" || args[0] == "-h");
}

platform::log::Config logger_config() {
  platform::log::Config config;
  config.max_level = platform::log::Level::Info;
  config.to_stdout = true;
  config.file = "Fennowick.log";
  // An unset variable reaches log_format_from_env as a null pointer. Every format other than Json
  // ends up with the default formatter.
  config.format = log_format_from_env(std::getenv("FENNOWICK_LOG_FORMAT")) == LogFormat::Json
                      ? platform::log::Formatter(json_log_format)
                      : platform::log::Formatter(default_log_format);
  return config;
}

// The endpoint and key come with the configuration; the extra CA file only test builds set.
platform::updater::service::Options updater_options() {
  platform::updater::service::Options options;
  // The option is left at its default when the build embeds no CA file, rather than being set to
  // an empty path.
  if (!embedded::updater_ca_file.empty()) options.extra_ca_file = std::filesystem::path(embedded::updater_ca_file);
  return options;
}

}  // namespace

void run() {
  // Zero means success, anything else is an errno value. It is kept for later because logging is
  // configured through the builder further down, so there is no log to warn in yet.
  int raised = platform::raise_descriptor_limit();
  std::vector<std::string> args = platform::process_arguments();
  // Drops the program name, so that args[0] is the first real argument for the help test and the
  // parser. The check is needed because erasing at begin() of an empty vector is undefined.
  if (!args.empty()) args.erase(args.begin());

  if (asks_for_help(args)) {
    std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
    std::exit(0);
  }
  namespace cli = features::print::cli;
  // The result holds one of several alternatives. A usage error ends with status 2, a PDF request
  // ends with whatever status pdf::run returns, and anything else falls through to the windows.
  auto mode = cli::parse(args);
  if (auto* usage = std::get_if<cli::UsageError>(&mode)) {
    std::fprintf(stderr, "%s\n", usage->message.c_str());
    std::exit(2);
  }
  if (auto* request = std::get_if<cli::PdfRequest>(&mode)) std::exit(pdf::run(*request));

  platform::Builder builder;
  // Commands look these objects up by type through their State parameters, so the type is the key.
  // A new State parameter in a command needs its object added here, before the first request can
  // arrive.
  builder.manage(std::make_shared<features::watcher::WatcherRegistry>())
      .manage(std::make_shared<features::file_search::FileSearchState>())
      .manage(std::make_shared<features::workspace::service::RootRegistry>())
      .manage(std::make_shared<features::workspace::window::WindowTargets>())
      .manage(std::make_shared<features::workspace::roots::WindowRoots>())
      .manage(std::make_shared<features::workspace::handoff::PendingFiles>())
      .manage(std::make_shared<features::workspace::handoff::TabHandoffs>())
      .manage(std::make_shared<features::workspace::settings_window::SettingsTargets>())
      .manage(std::make_shared<features::workspace::window::DocumentFocus>())
      .manage(std::make_shared<features::workspace::represented_file::RepresentedFiles>())
      .manage(std::make_shared<features::workspace::restart::RestartPreparation>())
      .manage(std::make_shared<features::vault_session::window_tabs::WindowTabWriters>());

  builder
      .single_instance([](platform::AppHandle& app, std::vector<std::string> later_args, std::string cwd) {
        on_second_instance(app, later_args, cwd);
      })
      .opener()
      .dialog()
      .service(std::make_unique<platform::updater::service::UpdaterService>(updater_options()))
      .process()
      .logging(logger_config())
      .window_state(platform::WindowStateFlags{});

  builder.invoke_handler(dispatch_command, command_delivery);
  builder.setup(on_setup)
      .on_menu_event(on_menu_event)
      .register_uri_scheme("fennowick-asset", serve_asset)
      .on_window_event(on_window_event)
      .before_restart([](platform::AppHandle& app) {
        features::workspace::restart::prepare_restart(app, features::workspace::restart::kPrepareTimeout);
      });

  GeneratedContext generated = context();
  // The configured window is a document window and draws as the others do; the stored glass
  // choice reaches it in the setup hook, before its page has loaded.
  for (auto& window : generated.config.windows) window.compositing = platform::Compositing::CpuWithoutGpu;
  // The window settings have to be changed before this line, since the configuration is moved into
  // the build and must not be read afterwards.
  auto built = builder.build(std::move(generated));
  if (!built) {
    // A missing display is told apart from other build errors by comparing the error text with
    // kNoDisplay. It gets the hint about the PDF mode and status 1, while every other error prints
    // its own text and ends with 101.
    if (built.error() == platform::kNoDisplay) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(kNeedsDisplay.size()), kNeedsDisplay.data());
      std::exit(1);
    }
    std::fprintf(stderr, "error while building fennowick: %s\n", built.error().c_str());
    std::exit(101);
  }
  std::unique_ptr<platform::App> application = std::move(built).value();
  platform::log::info(kRunLog, "Fennowick starting");
  if (raised != 0) {
    platform::log::warn(kRunLog, "Could not raise the limit of open files: {}", std::strerror(raised));
  }

  // Carries the ready flag and waiting paths from one event to the next. The handler holds it by
  // reference, so it has to stay in this frame, which outlasts the loop.
  RunEventState state;
  int status = application->run(
      [&state](platform::AppHandle& app, platform::RunEvent& event) { on_run_event(app, event, state); });
  // std::exit does not destroy local objects, so nothing here may rely on a destructor to write
  // out the last log lines.
  platform::log::flush();
  std::exit(status);
}

}  // namespace fennowick_lib::app
