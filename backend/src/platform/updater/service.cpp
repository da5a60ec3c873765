/*
 * Checks for updates and installs them at the request of the application's windows. Configuration
 * supplies the endpoints and the public key; a check fetches the manifest and files a found update
 * under a numeric handle, which the window later sends back to have it installed. An install
 * downloads into a staging file beside the program, verifies the signature and the version it
 * names, and only then replaces the program. Both commands run in background tasks and answer
 * through the request's responder. A mutex guards the handles, and an atomic-style flag admits one
 * install at a time.
 */
#include "platform/updater/service.hpp"

#include <fmt/format.h>

#include <utility>

#include "platform/log.hpp"
#include "platform/process_info.hpp"
#include "platform/runtime.hpp"
#include "platform/semantic_version.hpp"
#include "platform/updater/install.hpp"

namespace fennowick_lib::platform::updater::service {

namespace {

using base::json::Json;

constexpr std::string_view kUpdaterServiceLog = "fennowick_lib::platform::updater::service";
// 1 MiB, the most that is accepted as a manifest.
constexpr std::uint64_t kManifestLimit = 1 << 20;
// 512 MiB, the ceiling for one download. It also bounds the memory of a legacy signature check,
// which holds the whole file.
constexpr std::uint64_t kDownloadLimit = std::uint64_t{512} << 20;
// Handles of found updates kept for later installs; older ones are forgotten.
constexpr std::size_t kRememberedUpdates = 16;

// One unsuitable entry rejects the whole list. The order is kept, because Updater::check tries the
// endpoints in turn.
base::Result<std::vector<std::string>> read_endpoints(const Json& block) {
  auto endpoints = block.find("endpoints");
  if (endpoints == block.end() || !endpoints->is_array() || endpoints->empty()) {
    return base::fail("The updater is not configured: it has no endpoint");
  }
  std::vector<std::string> urls;
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string() || !endpoint.get_ref<const std::string&>().starts_with("https://")) {
      return base::fail("The updater is not configured: its endpoints must be https URLs");
    }
    urls.push_back(endpoint.get<std::string>());
  }
  return urls;
}

// A missing member, a string and a fraction such as 1.5 all give nullopt, so callers report each
// of them as a missing key.
std::optional<std::int64_t> request_integer(const ipc::InvokeRequest& request, std::string_view key) {
  const Json* member = ipc::payload_member(request.payload, key);
  if (member == nullptr || !member->is_number_integer()) return std::nullopt;
  return member->get<std::int64_t>();
}

// Gives for example {"channel":7,"event":"Progress","data":{"chunkLength":4096}}. Without data the
// "data" key is left out instead of being null.
Json event_payload(std::int64_t channel, std::string_view event, std::optional<Json> data = std::nullopt) {
  Json payload = {{"channel", channel}, {"event", std::string(event)}};
  if (data) payload["data"] = std::move(*data);
  return payload;
}

}  // namespace

// Keeps a validly signed archive of one version from being installed under the number of another.
// Signed "0.6.0" against offered "0.7.0" fails, as does a version on either side that cannot be
// parsed.
base::Status check_signed_version(const minisign::Signature& signature, std::string_view version) {
  auto named = minisign::signed_version(signature);
  if (!named) {
    return base::fail(
        fmt::format("The update's signature names no version: its trusted comment must say "
                    "\"version:{}\"",
                    version));
  }
  auto signed_for = semantic_version::parse(*named);
  auto offered = semantic_version::parse(version);
  if (!signed_for || !offered || semantic_version::to_string(*signed_for) != semantic_version::to_string(*offered)) {
    return base::fail(
        fmt::format("The update's signature is for version {}, not for the offered version {}", *named, version));
  }
  return {};
}

// The order matters: the signature is verified before its comment is believed, and the target is
// touched only by the last step. The archive must be completely written and closed before this is
// called.
base::Status place_update(const std::filesystem::path& archive, std::string_view signature_base64,
                          const minisign::PublicKey& key, const std::filesystem::path& target,
                          std::string_view version) {
  auto signature = minisign::parse_signature(signature_base64);
  if (!signature) return std::move(signature).take_error();
  if (auto verified = minisign::verify_file(key, *signature, archive); !verified) return verified;
  // The comment is known to be the signer's only now.
  if (auto matches = check_signed_version(*signature, version); !matches) return matches;
  return install::replace_from_archive(archive, target);
}

Updater::Updater(Options options) : options_(std::move(options)) { http_.extra_ca_file = options_.extra_ca_file; }

base::Status Updater::configure(const Json& block, const SemanticVersion& current) {
  current_ = current;
  http_.user_agent = "Fennowick/" + semantic_version::to_string(current);
  // Clears the outcome of an earlier call, so a corrected configuration makes the updater usable
  // again.
  configuration_error_.reset();
  // Keeps the reason as well as returning it, so that usable() can repeat it at each later check
  // or install.
  auto fail = [this](std::string why) {
    configuration_error_ = why;
    return base::fail(std::move(why));
  };
  if (!block.is_object()) return fail("The updater is not configured");
  auto endpoints = read_endpoints(block);
  if (!endpoints) return fail(std::move(endpoints).error());
  auto pubkey = block.find("pubkey");
  if (pubkey == block.end() || !pubkey->is_string()) return fail("The updater is not configured: it has no public key");
  auto key = minisign::parse_public_key(pubkey->get<std::string>());
  if (!key) return fail(std::move(key).error());
  // Stored only once both parts are valid. After a failure above, the recorded error keeps check
  // and download_and_install from using whatever was stored before.
  endpoints_ = std::move(endpoints).value();
  key_ = *key;
  return {};
}

base::Status Updater::usable() const {
  if (configuration_error_) return base::fail(*configuration_error_);
  return {};
}

// A further endpoint is tried only when fetching fails. The first one that answers decides the
// result, even if its manifest is invalid or offers nothing newer.
base::Result<std::optional<Update>> Updater::check() const {
  if (auto ready = usable(); !ready) return std::move(ready).take_error();
  // Replaced by each failed fetch, so the caller sees the error of the last endpoint; this text is
  // returned only for an empty list.
  base::Error last = base::fail("The updater has no endpoint");
  for (const auto& endpoint : endpoints_) {
    auto text = http::get_text(endpoint, http_, kManifestLimit);
    if (!text) {
      last = std::move(text).take_error();
      continue;
    }
    auto parsed = manifest::parse(*text);
    if (!parsed) return std::move(parsed).take_error();
    auto offered = manifest::offer(*parsed, current_, manifest::platform_key());
    if (!offered) return std::move(offered).take_error();
    if (!offered->has_value()) return std::optional<Update>{};
    return std::optional<Update>(
        Update{parsed->version_text, parsed->notes, parsed->pub_date, std::move(**offered), std::move(parsed->raw)});
  }
  return last;
}

base::Status Updater::download_and_install(const Update& update, const Progress& progress) const {
  if (auto ready = usable(); !ready) return ready;
  // A signature that cannot be read, or that is for another version, fails before anything is
  // downloaded.
  auto signature = minisign::parse_signature(update.asset.signature);
  if (!signature) return std::move(signature).take_error();
  // The comment is not verified yet, so this merely saves a pointless download. The check that
  // counts is repeated in place_update after verification.
  if (auto matches = check_signed_version(*signature, update.version); !matches) return matches;
  // A configured install target takes precedence over the path of the running program.
  std::filesystem::path target = options_.install_target.value_or(std::filesystem::path(executable_path()));
  if (target.empty()) return base::fail("Could not install the update: the program's own file cannot be found");

  // Created before the download, so a folder that cannot be written fails at once. The file is
  // never renamed here, so its destructor removes it on success as well as on each early return.
  auto staged = install::StagingFile::create(target);
  if (!staged) return std::move(staged).take_error();
  http::DownloadListener listener;
  listener.started = progress.started;
  listener.chunk = progress.chunk;
  if (auto downloaded = http::download(update.asset.url, http_, staged->fd(), kDownloadLimit, listener); !downloaded) {
    return base::fail("Could not download the update: " + std::move(downloaded).error());
  }
  // Reports the end of the download only. Verification and installation follow and can still fail,
  // so success is told by the returned status.
  if (progress.finished) progress.finished();
  // Has to come before place_update, which opens the file again by its path and must find the
  // complete content there.
  if (auto finished = staged->finish(); !finished) return finished;
  return place_update(staged->path(), update.asset.signature, *key_, target, update.version);
}

UpdaterService::UpdaterService(Options options) : updater_(std::move(options)) {}

base::Status UpdaterService::configure(const Context& context) {
  Json block = nullptr;
  // A missing "updater" entry gives a null value, which Updater::configure turns into the "not
  // configured" error.
  if (context.config.plugins.is_object()) block = context.config.plugins.value("updater", Json());
  // Without a usable block the application still runs; each check reports the reason.
  if (auto configured = updater_.configure(block, context.package.version); !configured) {
    log::error(kUpdaterServiceLog, "{}", configured.error());
  }
  return {};
}

// True means the command belongs to this service, not that it succeeded; the outcome reaches the
// window later through the responder.
bool UpdaterService::handle(AppHandle& app, std::string_view command, ipc::InvokeRequest& request) {
  if (command == "check") {
    check(request);
    return true;
  }
  if (command == "download_and_install") {
    download_and_install(app, request);
    return true;
  }
  return false;
}

std::uint64_t UpdaterService::remember(Update update) {
  std::lock_guard lock(handles_mutex_);
  // Handles count upward and are not reused, so a forgotten one cannot come to mean a different
  // update.
  std::uint64_t rid = next_rid_++;
  handles_.emplace(rid, std::move(update));
  while (handles_.size() > kRememberedUpdates) handles_.erase(handles_.begin());
  return rid;
}

std::optional<Update> UpdaterService::find(std::uint64_t rid) const {
  std::lock_guard lock(handles_mutex_);
  auto found = handles_.find(rid);
  if (found == handles_.end()) return std::nullopt;
  // Returns a copy, because another check may drop the entry as soon as the lock is released.
  return found->second;
}

void UpdaterService::check(ipc::InvokeRequest& request) {
  // The task may run after this call has returned, so it takes its own responder and not a
  // reference to the request. It also uses `this`, so the service must outlive it.
  auto responder = request.responder;
  runtime::spawn_blocking_raw([this, responder] {
    auto found = updater_.check();
    if (!found) {
      log::warn(kUpdaterServiceLog, "Update check failed: {}", found.error());
      responder->reject(Json(found.error()));
      return;
    }
    std::string current = semantic_version::to_string(updater_.current_version());
    if (!found->has_value()) {
      log::info(kUpdaterServiceLog, "No update is offered beyond {}", current);
      // Having nothing newer is a normal answer, null, and not a rejection.
      responder->resolve(nullptr);
      return;
    }
    Update update = std::move(**found);
    log::info(kUpdaterServiceLog, "Update {} is offered (running {})", update.version, current);
    // The handle starts as null because remember() consumes the update: the fields have to be
    // copied into the answer first, and the handle is filled in afterwards.
    Json answer = {{"rid", nullptr},
                   {"currentVersion", current},
                   {"version", update.version},
                   {"date", update.pub_date},
                   {"body", update.notes ? Json(*update.notes) : Json(nullptr)},
                   {"rawJson", update.raw}};
    answer["rid"] = remember(std::move(update));
    responder->resolve(std::move(answer));
  });
}

void UpdaterService::download_and_install(AppHandle& app, ipc::InvokeRequest& request) {
  auto responder = request.responder;
  auto reject = [&](const std::string& text) { responder->reject(Json(text)); };
  auto rid = request_integer(request, "rid");
  // Negative numbers are refused before the cast to unsigned below, where -1 would become
  // 18446744073709551615.
  if (!rid || *rid < 0) return reject(request.command + ": missing required key rid");
  auto channel = request_integer(request, "onEvent");
  if (!channel) return reject(request.command + ": missing required key onEvent");
  // The window supplies only the handle; the URL and the signature come from the manifest that
  // this side fetched and parsed.
  auto update = find(static_cast<std::uint64_t>(*rid));
  if (!update) return reject("This update is no longer known; check for updates again");
  // Two windows may both ask; one install at a time.
  if (installing_.exchange(true)) return reject("An update is already being installed");

  // The task outlives this call, so the application handle behind the pointer must stay valid
  // until the install ends.
  AppHandle* shell = &app;
  std::string label = request.window_label;
  std::int64_t id = *channel;
  runtime::spawn_blocking_raw([this, shell, label, id, responder, update = std::move(*update)] {
    Progress progress;
    // A length the server did not announce is passed on as null, so the window must cope with an
    // unknown total.
    progress.started = [&](std::optional<std::uint64_t> length) {
      Json data = {{"contentLength", length ? Json(*length) : Json(nullptr)}};
      shell->emit_to(label, kDownloadEvent, event_payload(id, "Started", std::move(data)));
    };
    progress.chunk = [&](std::uint64_t length) {
      shell->emit_to(label, kDownloadEvent, event_payload(id, "Progress", Json{{"chunkLength", length}}));
    };
    progress.finished = [&] { shell->emit_to(label, kDownloadEvent, event_payload(id, "Finished")); };

    log::info(kUpdaterServiceLog, "Installing update {} from {}", update.version, update.asset.url);
    auto installed = updater_.download_and_install(update, progress);
    // Lowered before the answer goes out, so a window that retries on receiving a rejection is not
    // told that an install is still running.
    installing_ = false;
    if (!installed) {
      log::warn(kUpdaterServiceLog, "Update install failed: {}", installed.error());
      responder->reject(Json(installed.error()));
      return;
    }
    log::info(kUpdaterServiceLog, "Update {} is installed", update.version);
    // The version held by the updater is unchanged by an install, so a later check in this same
    // process can offer this update again.
    responder->resolve(nullptr);
  });
}

}  // namespace fennowick_lib::platform::updater::service
