/*
 * Runs one blocking GET per call through a libcurl that is loaded at run time. get_text and
 * download each fill a Transfer with a sink, one appending to a string and the other writing to a
 * descriptor, and pass it to perform, which sets the options and runs the request. libcurl hands
 * the body to on_body block by block; the first block checks the status and announces the length
 * before the sink sees data. A reason left in Transfer::refusal takes precedence over libcurl's
 * own error.
 */
#include "platform/updater/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/storage/io_error.hpp"
#include "platform/loaded_library.hpp"

namespace fennowick_lib::platform::updater::http {

namespace {

constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

// The functions of libcurl the transfers call.
struct Curl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
};

// libcurl, opened and initialised on the first transfer.
const base::Result<Curl>& curl_library() {
  // A function-local static is initialised once even when several threads arrive together. A
  // failed load is kept as well, so later transfers report the same error without trying again.
  static const base::Result<Curl> loaded = []() -> base::Result<Curl> {
    Curl c;
    auto status = load_library(FENNOWICK_LIBCURL, {
                                                      library_symbol(c.global_init, "curl_global_init"),
                                                      library_symbol(c.easy_init, "curl_easy_init"),
                                                      library_symbol(c.easy_setopt, "curl_easy_setopt"),
                                                      library_symbol(c.easy_perform, "curl_easy_perform"),
                                                      library_symbol(c.easy_getinfo, "curl_easy_getinfo"),
                                                      library_symbol(c.easy_strerror, "curl_easy_strerror"),
                                                      library_symbol(c.easy_cleanup, "curl_easy_cleanup"),
                                                  });
    if (!status) return std::move(status).take_error();
    c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return loaded;
}

struct CurlDeleter {
  // Points into the static table of curl_library, which outlives the handle.
  const Curl* c;
  void operator()(CURL* handle) const { c->easy_cleanup(handle); }
};

// One transfer: the body goes to `sink`, which may refuse it with a reason.
struct Transfer {
  const Curl* c = nullptr;
  CURL* handle = nullptr;
  std::string url;
  std::function<std::optional<std::string>(const char* data, std::size_t size)> sink;
  std::function<void(std::optional<std::uint64_t>)> began;
  bool body_begun = false;
  std::optional<std::string> refusal;

  // Gives no value for 200 to 299 and a text for the rest, so a 404 becomes "<url> answered HTTP
  // 404". It needs c and handle, which perform sets before the transfer starts.
  std::optional<std::string> status_failure() const {
    long status = 0;
    c->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) return std::nullopt;
    return fmt::format("{} answered HTTP {}", url, status);
  }

  void begin() {
    body_begun = true;
    if (!began) return;
    // libcurl reports -1 for an unknown length, which reaches the listener as no value; an
    // announced length of 0 is passed on as 0.
    curl_off_t length = -1;
    c->easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    began(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
};

// Returning CURL_WRITEFUNC_ERROR makes libcurl abort the transfer, and the reason travels back to
// perform in refusal. Checking the status first keeps the body of an error page out of the string
// or file.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (!transfer->body_begun) {
    // Bodies of redirects never get here, so this is the final answer.
    if (auto failure = transfer->status_failure()) {
      transfer->refusal = std::move(failure);
      return CURL_WRITEFUNC_ERROR;
    }
    transfer->begin();
  }
  if (auto refused = transfer->sink(data, length)) {
    transfer->refusal = std::move(refused);
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

base::Status perform(Transfer& transfer, const Options& options, long total_timeout_seconds) {
  const auto& loaded = curl_library();
  if (!loaded) return base::fail("Could not start a download: " + loaded.error());
  const Curl& c = *loaded;
  std::unique_ptr<CURL, CurlDeleter> handle(c.easy_init(), CurlDeleter{&c});
  if (!handle) return base::fail("Could not start a download: libcurl did not initialise");
  CURL* curl = handle.get();
  transfer.c = &c;
  transfer.handle = curl;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  c.easy_setopt(curl, CURLOPT_URL, transfer.url.c_str());
  c.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable on a thread of a
  // larger process.
  c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server ends the transfer rather than the user's patience.
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit above, this ends a transfer that stays below 1 byte per second for 60
  // seconds.
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Zero sets no overall limit, so a large download may take as long as it needs while data keeps
  // arriving.
  if (total_timeout_seconds > 0) c.easy_setopt(curl, CURLOPT_TIMEOUT, total_timeout_seconds);
  c.easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  c.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  c.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (options.extra_ca_file) {
    // CAINFO alone would replace the system's bundle; the hashed folder keeps it trusted.
    c.easy_setopt(curl, CURLOPT_CAINFO, options.extra_ca_file->c_str());
    if (::access(kSystemCaFolder, R_OK) == 0) c.easy_setopt(curl, CURLOPT_CAPATH, kSystemCaFolder);
  }

  CURLcode code = c.easy_perform(curl);
  // Comes before the check of code, because an abort from on_body would otherwise show up only as
  // libcurl's general write error.
  if (transfer.refusal) return base::fail(*transfer.refusal);
  if (code != CURLE_OK) {
    // libcurl may leave the buffer empty, in which case the general text for the code stands in.
    std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(c.easy_strerror(code));
    return base::fail(fmt::format("Could not reach {}: {}", transfer.url, detail));
  }
  // An answer with an empty body may end without a call to on_body, so its status check and start
  // notice happen here.
  if (!transfer.body_begun) {
    if (auto failure = transfer.status_failure()) return base::fail(*failure);
    transfer.begin();
  }
  return {};
}

}  // namespace

base::Result<std::string> get_text(const std::string& url, const Options& options, std::uint64_t max_bytes) {
  std::string body;
  Transfer transfer;
  transfer.url = url;
  transfer.sink = [&](const char* data, std::size_t size) -> std::optional<std::string> {
    // The check precedes the append: with a limit of 10 and 8 bytes held, a block of 3 is refused
    // and the body stays at 8.
    if (body.size() + size > max_bytes) return fmt::format("{} sent more than {} bytes", url, max_bytes);
    body.append(data, size);
    return std::nullopt;
  };
  // The whole request may take at most 120 seconds.
  if (auto status = perform(transfer, options, 120); !status) return std::move(status).take_error();
  return body;
}

base::Status download(const std::string& url, const Options& options, int fd, std::uint64_t max_bytes,
                      const DownloadListener& listener) {
  std::uint64_t written = 0;
  Transfer transfer;
  transfer.url = url;
  transfer.began = listener.started;
  transfer.sink = [&](const char* data, std::size_t size) -> std::optional<std::string> {
    if (written + size > max_bytes) return fmt::format("{} sent more than {} bytes", url, max_bytes);
    std::size_t left = size;
    while (left > 0) {
      // write may take only part of a block. If 4 of 10 bytes go out, left is 6 and the next call
      // starts at data + 4.
      ssize_t count = ::write(fd, data + (size - left), left);
      if (count < 0) {
        if (errno == EINTR) continue;
        return "Could not write the download: " + base::storage::io_error_text(errno);
      }
      left -= static_cast<std::size_t>(count);
    }
    // Counted and reported once the whole block is written. After a failure, the bytes already
    // written stay in the caller's file.
    written += size;
    if (listener.chunk) listener.chunk(size);
    return std::nullopt;
  };
  return perform(transfer, options, 0);
}

}  // namespace fennowick_lib::platform::updater::http
