#pragma once
// HTTPS GET requests through libcurl, blocking the calling thread: the manifest into memory and
// the update into a file. Only https URLs are followed, redirects included; failures are texts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace fennowick_lib::platform::updater::http {

struct Options {
  // A PEM file of certificate authorities trusted besides the system's (test builds only).
  std::optional<std::filesystem::path> extra_ca_file;
  std::string user_agent = "Fennowick";
};

// The body of a 2xx answer, at most max_bytes of it.
base::Result<std::string> get_text(const std::string& url, const Options& options, std::uint64_t max_bytes);

struct DownloadListener {
  // Once, when the answer's body begins (also for an empty one), with its announced length.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // For every block written to the file.
  std::function<void(std::uint64_t chunk_length)> chunk;
};

// Writes the body of a 2xx answer to the open file descriptor, at most max_bytes of it.
base::Status download(const std::string& url, const Options& options, int fd, std::uint64_t max_bytes,
                      const DownloadListener& listener);

}  // namespace fennowick_lib::platform::updater::http
