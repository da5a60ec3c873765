/*
 * Collects an application's registrations and turns them into a running GtkShell. The chained
 * methods just store what they are given; build acts on it in a fixed order: claim the single
 * instance, install the log, start GTK, create and initialise the shell, then open the gate to
 * later launches. build moves the registrations into the shell, so a builder serves for one build
 * and must be filled before it.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "platform/application.hpp"
#include "platform/gtk/shell.hpp"
#include "platform/log.hpp"
#include "platform/process_info.hpp"
#include "platform/single_instance.hpp"

namespace fennowick_lib::platform {

// The type behind parts_. The destructor and the moves are defaulted below its definition because
// unique_ptr needs the complete type to delete it.
struct Builder::Parts {
  gtk::Registrations registrations;
};

namespace {

constexpr std::string_view kGtkBuilderLog = "fennowick_lib::platform::single_instance";

// Hands later launches to the application once it exists; launches that arrive while it is
// still being built wait for it.
class SecondInstanceGate {
 public:
  // Notifies after the lock is released, so that a woken waiter need not block on the mutex again.
  void open(AppHandle* app) {
    {
      std::lock_guard lock(mutex_);
      app_ = app;
    }
    ready_.notify_all();
  }

  // Blocks the calling thread for at most 30 seconds and returns null if the application did not
  // appear by then, for example because build failed. The predicate covers both an open that came
  // first and spurious wake-ups.
  AppHandle* wait() {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(30), [this] { return app_ != nullptr; });
    return app_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  AppHandle* app_ = nullptr;
};

}  // namespace

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

// The reference leads into the registrations that build moves away, so states have to be added
// before build.
StateRegistry& Builder::states() { return parts_->registrations.states; }

// The callback receives the later launch's arguments and working directory. It may be empty: build
// then still claims the instance, and later launches are handed over without a call.
Builder& Builder::single_instance(
    std::function<void(AppHandle&, std::vector<std::string>, std::string)> on_second_instance) {
  parts_->registrations.single_instance = true;
  parts_->registrations.on_second_instance = std::move(on_second_instance);
  return *this;
}

Builder& Builder::opener() {
  parts_->registrations.opener = true;
  return *this;
}

Builder& Builder::dialog() {
  parts_->registrations.dialog = true;
  return *this;
}

// Takes ownership; services are kept in the order they were registered.
Builder& Builder::service(std::unique_ptr<Service> service) {
  parts_->registrations.services.push_back(std::move(service));
  return *this;
}

Builder& Builder::process() {
  parts_->registrations.process = true;
  return *this;
}

// Storing a config is also the switch: without one, build installs no log and no web view sink.
Builder& Builder::logging(log::Config config) {
  parts_->registrations.logging = std::move(config);
  return *this;
}

Builder& Builder::window_state(WindowStateFlags flags) {
  parts_->registrations.window_state = flags;
  return *this;
}

Builder& Builder::invoke_handler(ipc::CommandHandler handler, ipc::CommandDelivery delivery) {
  parts_->registrations.invoke_handler = std::move(handler);
  parts_->registrations.command_delivery = std::move(delivery);
  return *this;
}

Builder& Builder::setup(std::function<base::Status(AppHandle&)> hook) {
  parts_->registrations.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_menu_event(std::function<void(AppHandle&, const std::string&)> hook) {
  parts_->registrations.on_menu_event = std::move(hook);
  return *this;
}

// Registering the same scheme again replaces the earlier handler.
Builder& Builder::register_uri_scheme(std::string scheme, SchemeHandler handler) {
  parts_->registrations.schemes[std::move(scheme)] = std::move(handler);
  return *this;
}

Builder& Builder::on_window_event(std::function<void(AppHandle&, const WindowEvent&)> hook) {
  parts_->registrations.on_window_event = std::move(hook);
  return *this;
}

Builder& Builder::before_restart(std::function<void(AppHandle&)> hook) {
  parts_->registrations.before_restart = std::move(hook);
  return *this;
}

Builder& Builder::ephemeral_web_data() {
  parts_->registrations.ephemeral = true;
  return *this;
}

// Can end the process instead of returning: with status 0 when a running instance took the launch
// over, with 1 when the claim was refused. A missing display or a failed initialise comes back as
// an error.
base::Result<std::unique_ptr<App>> Builder::build(Context context) {
  auto& registrations = parts_->registrations;
  std::vector<std::string> args = process_arguments();
  bool automation = std::find(args.begin(), args.end(), "--automation") != args.end();
  std::filesystem::path data_dir = std::filesystem::path(g_get_user_data_dir()) / context.config.identifier;

  // A later launch hands over before it touches anything of the running instance's, the log
  // file included.
  auto gate = std::make_shared<SecondInstanceGate>();
  std::optional<std::string> unreachable;
  if (registrations.single_instance) {
    auto channel = single_instance::channel_for(context.config.identifier, data_dir, std::getenv("XDG_RUNTIME_DIR"));
    // A copy, because the registrations are moved into the shell below while the claim's handler
    // may still need the callback.
    auto callback = registrations.on_second_instance;
    // The handler can be called before the shell exists, so it shares ownership of the gate and
    // waits there. If the wait times out, the later launch is dropped without a call.
    auto claimed = single_instance::claim(channel, {args, current_directory()},
                                          [gate, callback](std::vector<std::string> later, std::string dir) {
                                            if (AppHandle* app = gate->wait(); app != nullptr && callback) {
                                              callback(*app, std::move(later), std::move(dir));
                                            }
                                          });
    if (std::holds_alternative<single_instance::HandedOver>(claimed)) {
      std::fflush(stdout);
      std::exit(0);
    }
    // The short message goes to standard error in either case; the detail is logged only when
    // logging was asked for.
    if (auto* refused = std::get_if<single_instance::Refused>(&claimed)) {
      if (!refused->detail.empty() && registrations.logging) {
        // Standard output only: the log file is the running instance's.
        log::Config config;
        config.to_stdout = true;
        config.format = registrations.logging->format;
        log::install(std::move(config));
        log::warn(kGtkBuilderLog, "{}", refused->detail);
        log::flush();
      }
      std::fprintf(stderr, "%s\n", refused->message.c_str());
      std::exit(1);
    }
    // The other two outcomes have ended the process above, so the variant holds the instance here.
    auto& instance = std::get<std::unique_ptr<single_instance::Instance>>(claimed);
    // The log is not installed yet, so the warnings are gathered in one text, joined by "; ", and
    // logged after the install.
    if (channel.warning)
      unreachable = "The runtime folder is not used for the single-instance socket: " + *channel.warning;
    if (instance->unreachable()) {
      std::string text = "Fennowick runs, but " + *instance->unreachable();
      std::fprintf(stderr, "%s\n", text.c_str());
      unreachable = unreachable ? *unreachable + "; " + text : text;
    }
    // Kept with the registrations, the claim passes to the shell and lasts beyond this function.
    registrations.instance = std::move(instance);
  }

  if (registrations.logging) {
    // Works on a copy: the shell reads the stored config again later to decide on the web view
    // sink.
    log::Config config = *registrations.logging;
    // A relative file such as "app.log" lands in the user's state directory under the
    // application's identifier; an absolute path is used as it is.
    if (config.file && config.file->is_relative()) {
      config.file = std::filesystem::path(g_get_user_state_dir()) / context.config.identifier / *config.file;
    }
    log::install(std::move(config));
  }
  if (unreachable) log::warn(kGtkBuilderLog, "{}", *unreachable);

  // Unlike gtk_init, which ends the process, this reports a missing display so the caller gets an
  // error.
  if (!gtk_init_check(nullptr, nullptr)) return base::fail(std::string(kNoDisplay));
  g_set_prgname("fennowick");
  g_set_application_name(context.config.product_name.c_str());

  // From here on registrations and context are moved from; the code below reads them through the
  // shell.
  auto shell = std::make_unique<gtk::GtkShell>(std::move(registrations), std::move(context), automation);
  // On failure the shell is destroyed and the gate stays closed, so waiting launches run into
  // their timeout.
  if (auto status = shell->initialise(); !status) return std::move(status).take_error();
  gtk::GtkShell* handle = shell.get();
  if (handle->registrations().logging) {
    // The raw pointer stays valid when ownership passes to the caller, because the shell itself
    // does not move; the sink must not be used after the shell is gone.
    log::set_webview_sink([handle](const std::string& line, int level) {
      handle->emit("log://log", base::json::Json{{"message", line}, {"level", level}});
    });
  }
  // Opened last, so a later launch's callback meets an initialised shell.
  gate->open(handle);
  return std::unique_ptr<App>(std::move(shell));
}

}  // namespace fennowick_lib::platform
