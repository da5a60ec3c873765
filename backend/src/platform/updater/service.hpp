#pragma once
// The shell's self-updater, answering "plugin:updater|check" and
// "plugin:updater|download_and_install".
//
// check: no arguments. Reads the manifest at the configured endpoint and answers null when it
// offers no newer version than the running one, else
//   {"rid": <handle>, "currentVersion", "version", "date", "body": <notes or null>, "rawJson"}.
//
// download_and_install: {"rid": <handle from check>, "onEvent": <listener id>}. The page first
// listens for the event "updater://download" and passes the id its listener got; while the
// update downloads, the shell sends that event to the calling window only, with the payloads
//   {"channel": <listener id>, "event": "Started", "data": {"contentLength": <bytes or null>}}
//   {"channel": <listener id>, "event": "Progress", "data": {"chunkLength": <bytes>}}   (repeated)
//   {"channel": <listener id>, "event": "Finished"}
// in this order, Finished before the command answers. A listener keeps only the payloads whose
// channel is its own id, so downloads never mix. The command answers null once the update is
// verified and in place, or fails with a text; a failure leaves the installed program as it was.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "platform/application.hpp"
#include "platform/updater/http.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/minisign.hpp"

namespace fennowick_lib::platform::updater::service {

inline constexpr std::string_view kDownloadEvent = "updater://download";

// An update that a check found.
struct Update {
  std::string version;
  std::optional<std::string> notes;
  std::string pub_date;
  manifest::Asset asset;
  base::json::Json raw;
};

struct Progress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

struct Options {
  // A PEM file of certificate authorities trusted besides the system's (test builds only).
  std::optional<std::filesystem::path> extra_ca_file;
  // The file to replace; the running program's own file when absent.
  std::optional<std::filesystem::path> install_target;
};

// Whoever serves the manifest must not offer a signed older build as a newer one: the signature's
// trusted comment names the version it was made for, which must be the offered one.
base::Status check_signed_version(const minisign::Signature& signature, std::string_view version);

// Checks the signature of the downloaded archive, and that it was made for `version`; only when
// both hold, replaces the target with the archive's executable.
base::Status place_update(const std::filesystem::path& archive, std::string_view signature_base64,
                          const minisign::PublicKey& key, const std::filesystem::path& target,
                          std::string_view version);

// The updater without the shell: settings, check, download and install.
class Updater {
 public:
  explicit Updater(Options options);

  // The "updater" block of the configuration ({"endpoints": [url], "pubkey": key}) and the
  // running version. A block that cannot be used makes every later call fail with its reason.
  base::Status configure(const base::json::Json& block, const SemanticVersion& current);

  const SemanticVersion& current_version() const { return current_; }
  base::Result<std::optional<Update>> check() const;
  base::Status download_and_install(const Update& update, const Progress& progress) const;

 private:
  base::Status usable() const;

  Options options_;
  http::Options http_;
  std::vector<std::string> endpoints_;
  std::optional<minisign::PublicKey> key_;
  std::optional<std::string> configuration_error_ = "The updater is not configured";
  SemanticVersion current_;
};

class UpdaterService final : public Service {
 public:
  explicit UpdaterService(Options options);

  std::string name() const override { return "updater"; }
  base::Status configure(const Context& context) override;
  bool handle(AppHandle& app, std::string_view command, ipc::InvokeRequest& request) override;

 private:
  void check(ipc::InvokeRequest& request);
  void download_and_install(AppHandle& app, ipc::InvokeRequest& request);
  std::uint64_t remember(Update update);
  std::optional<Update> find(std::uint64_t rid) const;

  Updater updater_;
  mutable std::mutex handles_mutex_;
  std::map<std::uint64_t, Update> handles_;
  std::uint64_t next_rid_ = 1;
  std::atomic<bool> installing_{false};
};

}  // namespace fennowick_lib::platform::updater::service
