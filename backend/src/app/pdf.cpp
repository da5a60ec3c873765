#include "app/pdf.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/context.hpp"
#include "app/hooks.hpp"
#include "app/private_display.hpp"
#include "app/registry.hpp"
#include "features/fonts/installed_families.hpp"
#include "features/print/deadline.hpp"
#include "features/print/export.hpp"
#include "features/print/job_assets.hpp"
#include "features/settings/service.hpp"
#include "platform/application.hpp"
#include "platform/print.hpp"
#include "platform/process_info.hpp"

namespace fennowick_lib::app::pdf {

namespace {

namespace deadline = features::print::deadline;
namespace print = features::print::service;

constexpr std::string_view kWindowLabel = "pdf";
constexpr std::string_view kJobCommand = "pdf_job";
constexpr std::string_view kNotJobWindow = "not the PDF job window";
constexpr std::string_view kStillPublishing = "PDF publication is still in progress";

void report(std::string_view message) {
  std::fprintf(stderr, "fennowick pdf: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

// Whatever must end with the process: the private display.
struct RunResources {
  std::mutex lock;
  std::optional<PrivateDisplay> display;
  void release() {
    std::lock_guard held(lock);
    if (display) display->stop();
  }
  void leave_to_exit() {
    std::lock_guard held(lock);
    if (display) display->leave_to_exit();
  }
};

// Once the job is settled its status is known and nothing of the run is waited for: the web
// view's teardown takes longer than a short note's whole export, and the destructors of the
// shell's objects would run beside its worker threads.
[[noreturn]] void end_run(int code, deadline::PdfDeadline& job_deadline, RunResources& resources) {
  job_deadline.cleanup_staging();
  resources.leave_to_exit();
  std::fflush(nullptr);
  std::_Exit(code);
}

base::Status job_window(const platform::ipc::CallingWindow& window) {
  if (window.label != kWindowLabel) return base::fail(std::string(kNotJobWindow));
  return {};
}

base::Result<features::print::cli::PdfJob> pdf_job(deadline::PdfJobState& state, platform::ipc::CallingWindow window) {
  if (auto checked = job_window(window); !checked) return std::move(checked).take_error();
  // WebKitGTK prints with the print media rules whatever the style: the page applies the screen
  // rules itself for the screen style.
  return state.job();
}

shared::blocking::Deferred<base::Result<unsigned>> pdf_job_export(print::PdfJobExportArgs args,
                                                                  deadline::PdfJobState& state,
                                                                  platform::AppHandle& app,
                                                                  platform::ipc::CallingWindow window) {
  if (auto checked = job_window(window); !checked) return std::move(checked).take_error();
  if (auto begun = state.begin_export(); !begun) return std::move(begun).take_error();
  print::PdfExportArgs export_args{state.job().output_path, args.width_pt, args.height_pt};
  return print::export_pdf_with_deadline(app, window.label, export_args, state.shared_deadline())
      .then([&state](base::Result<unsigned> exported) -> base::Result<unsigned> {
        std::optional<unsigned> pages;
        if (exported) pages = *exported;
        if (auto finished = state.finish_export(pages); !finished) return std::move(finished).take_error();
        // A published page decides the run: its status is 0 whatever the page reports later.
        if (pages == 1u) state.deadline().settle(0);
        return exported;
      });
}

base::Status pdf_job_complete(std::optional<std::string> error, deadline::PdfJobState& state, platform::AppHandle& app,
                              platform::ipc::CallingWindow window) {
  if (auto checked = job_window(window); !checked) return checked;
  std::optional<std::string> failure;
  if (error) {
    failure = *error;
  } else if (auto completed = state.complete(); !completed) {
    failure = completed.error();
  }
  // A job settled already has had its reason said by the watchdog.
  if (failure && state.deadline().phase() != deadline::DeadlinePhase::Settled) report(*failure);
  auto settled = state.deadline().settle(failure ? 1 : 0);
  if (!settled) return base::fail(std::string(kStillPublishing));
  app.exit(*settled);
  if (failure) return base::fail(*failure);
  return {};
}

// The page's images that the PDF goes without: each remote source on a line of its own.
base::Status pdf_job_left_out(std::vector<std::string> sources, platform::ipc::CallingWindow window) {
  if (auto checked = job_window(window); !checked) return checked;
  for (const auto& source : sources) report("left out remote image " + source);
  return {};
}

// The page's marks of its steps, said only for the bench (scripts/bench-pdf.sh --phases), which
// sets FENNOWICK_PDF_MARKS.
base::Status pdf_job_marks(std::string line, platform::ipc::CallingWindow window) {
  if (auto checked = job_window(window); !checked) return checked;
  if (std::getenv("FENNOWICK_PDF_MARKS") != nullptr) report("marks " + line);
  return {};
}

Registry build_pdf_registry() {
  Registry registry;
  registry.add_sync(std::string(kJobCommand), pdf_job, state<deadline::PdfJobState>, calling_window);
  registry.add_async("pdf_paper", print::pdf_paper, app_handle);
  registry.add_async("installed_font_families", features::fonts::service::installed_font_families,
                     arg<std::vector<std::string>>("families"));
  registry.add_async("get_settings", features::settings::service::get_settings, arg<std::vector<std::string>>("keys"),
                     app_handle);
  registry.add_async("pdf_job_export", pdf_job_export, arg<print::PdfJobExportArgs>("args"),
                     state<deadline::PdfJobState>, app_handle, calling_window);
  registry.add_sync("pdf_job_complete", pdf_job_complete, optional_arg<std::string>("error"),
                    state<deadline::PdfJobState>, app_handle, calling_window);
  registry.add_sync("pdf_job_left_out", pdf_job_left_out, arg<std::vector<std::string>>("sources"), calling_window);
  registry.add_sync("pdf_job_marks", pdf_job_marks, arg<std::string>("line"), calling_window);
  return registry;
}

const Registry& pdf_registry() {
  // Never destroyed: tasks still running at exit hold their command's body.
  static const Registry* registry = new Registry(build_pdf_registry());
  return *registry;
}

void start_watchdog(std::shared_ptr<deadline::PdfDeadline> job_deadline, std::shared_ptr<RunResources> resources) {
  std::thread([job_deadline, resources] {
    pthread_setname_np(pthread_self(), "pdf-watchdog");
    int code = job_deadline->wait_for_deadline();
    if (code != 0) {
      // A failed publication settles the job at once: its reason is said here, as the page's
      // report of it would come after the end of the run.
      if (auto failure = job_deadline->publication_failure()) report(*failure);
      report("export failed or timed out");
    }
    end_run(code, *job_deadline, *resources);
  }).detach();
}

base::Status create_render_window(platform::AppHandle& app, const deadline::PdfJobState& state) {
  platform::WindowConfig window;
  window.label = std::string(kWindowLabel);
  window.page = "pdf.html";
  window.title = "Fennowick PDF";
  window.width = 1200;
  window.height = 820;
  window.visible = false;
  window.focused = false;
  window.offscreen = true;
  // The job is known before the page loads: its script has it at once, and the note's tree is
  // read while the editor's code loads.
  window.answered_commands[std::string(kJobCommand)] = state.job();
  return app.create_window(window);
}

}  // namespace

int run(const features::print::cli::PdfRequest& request) {
  auto job_deadline = std::make_shared<deadline::PdfDeadline>(deadline::kJobDuration);
  auto resources = std::make_shared<RunResources>();
  try {
    start_watchdog(job_deadline, resources);
  } catch (const std::system_error& error) {
    report(error.what());
    return 1;
  }

  std::string cwd = platform::current_directory();
  if (cwd.empty()) {
    report("cannot read the current folder");
    return 1;
  }
  auto job = features::print::cli::load_job(request, cwd);
  if (!job) {
    report(job.error());
    return 1;
  }

  if (!has_display()) {
    auto display = PrivateDisplay::start();
    if (!display) {
      report(display.error());
      return 1;
    }
    std::lock_guard held(resources->lock);
    resources->display.emplace(std::move(display).value());
  }
  // The page is drawn off the screen for no one to read: no accessibility bridge, and no session
  // bus started on demand (GTK and WebKit would launch one, and an accessibility bus beside it,
  // that outlive the run).
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  // Its page is laid out, drawn and printed on the CPU: GTK and WebKit load no GL driver and make
  // no GL display for it, which cost a 5 KB note's run some 150 ms.
  ::setenv("GDK_GL", "disable", 1);
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);

  GeneratedContext generated = context();
  generated.config.windows.clear();

  std::filesystem::path note_path = job->path;
  auto state = std::make_shared<deadline::PdfJobState>(std::move(job).value(), job_deadline);
  auto roots =
      std::make_shared<shared::storage::AssetRoots>(features::print::job_assets::asset_roots_for_note(note_path));

  platform::Builder builder;
  builder.manage(state);
  builder.ephemeral_web_data();
  builder.invoke_handler([](platform::AppHandle& app,
                            platform::ipc::InvokeRequest& invoke) { return pdf_registry().dispatch(app, invoke); },
                         [](std::string_view command) {
                           auto kind = pdf_registry().kind_of(command);
                           if (!kind) return platform::ipc::Delivery::Unknown;
                           return *kind == CommandKind::Sync ? platform::ipc::Delivery::MainThread
                                                             : platform::ipc::Delivery::AnyThread;
                         });
  builder.register_uri_scheme("fennowick-asset", [roots](platform::AppHandle&, const platform::SchemeRequest& asset,
                                                         platform::SchemeResponder respond) {
    serve_asset_from([roots] { return *roots; }, asset, std::move(respond));
  });
  builder.setup([state](platform::AppHandle& app) {
    auto created = create_render_window(app, *state);
    // The print's pages are counted as soon as it ends: what counts them opens meanwhile.
    if (platform::PrintBridge* bridge = app.print_bridge(); created && bridge != nullptr) bridge->prepare_page_count();
    return created;
  });

  auto built = builder.build(std::move(generated));
  if (!built) {
    report(built.error());
    resources->release();
    return 1;
  }
  std::unique_ptr<platform::App> application = std::move(built).value();

  application->run([job_deadline](platform::AppHandle&, platform::RunEvent& event) {
    auto* exit = std::get_if<platform::run_event::ExitRequested>(&event);
    if (exit == nullptr) return;
    // The job's own ends have settled it already; any other request (a signal, the render window
    // going away) ends the job as a failure, unless a PDF was published.
    if (!job_deadline->settle(1)) exit->prevent_exit();
  });
  // Every end of the loop settled the job: the watchdog reports a failure and ends the process.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace fennowick_lib::app::pdf
