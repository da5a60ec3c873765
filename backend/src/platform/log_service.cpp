/*
 * Sends each log record to standard output, a capped file and a page sink, through one
 * process-wide Logger. A record passes the level filter, is formatted once, and is then written to
 * the first two targets under the logger's mutex before the sink gets it. The logger must be
 * installed before a sink is set, since set_webview_sink does nothing without one.
 */
#include "platform/log_service.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>

namespace fennowick_lib::platform::log {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

int webview_level(Level level) {
  switch (level) {
    case Level::Trace:
      return 1;
    case Level::Debug:
      return 2;
    case Level::Info:
      return 3;
    case Level::Warn:
      return 4;
    case Level::Error:
      return 5;
  }
  return 3;
}

CappedLogFile::CappedLogFile(std::filesystem::path path, std::size_t cap_bytes)
    : path_(std::move(path)), cap_(cap_bytes) {
  std::error_code error;
  auto existing = std::filesystem::file_size(path_, error);
  // A file already at its cap is removed at start-up; a smaller one is continued. A missing file
  // sets error and is simply created.
  open_fresh(!error && existing >= cap_);
}

CappedLogFile::~CappedLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool CappedLogFile::open_fresh(bool truncate) {
  if (file_ != nullptr) std::fclose(file_);
  if (truncate) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // Append mode keeps existing content, so size_ is read back from disk below and the cap counts
  // earlier runs too.
  file_ = std::fopen(path_.c_str(), "ae");
  if (file_ == nullptr) {
    size_ = 0;
    return false;
  }
  std::error_code error;
  auto current = std::filesystem::file_size(path_, error);
  size_ = error ? 0 : static_cast<std::size_t>(current);
  return true;
}

bool CappedLogFile::write_line(std::string_view line) {
  std::size_t length = line.size() + 1;
  // With a cap of 40000 and size_ at 39990, a 20-character line needs 21 bytes, reaches 40011 and
  // starts the file anew. The size_ > 0 test lets a line longer than the cap go whole into an
  // empty file.
  if (size_ > 0 && size_ + length > cap_) {
    if (!open_fresh(true)) return false;
  }
  // After a failed open, each later line tries again.
  if (file_ == nullptr && !open_fresh(false)) return false;
  bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fputc('\n', file_) != EOF &&
                 std::fflush(file_) == 0;
  if (written) size_ += length;
  return written;
}

namespace {

struct Logger {
  Config config;
  std::unique_ptr<CappedLogFile> file;
  WebviewSink webview;
  std::mutex mutex;
};

std::atomic<Logger*> active_logger{nullptr};
// Zero lies below Error (1), so enabled rejects every level until install stores the real maximum.
std::atomic<int> active_level{0};

void emit(Logger& logger, Level level, std::string_view target, std::string_view message) {
  Record record{level, target, message};
  std::string line = logger.config.format ? logger.config.format(record) : std::string(message);
  WebviewSink webview;
  {
    std::lock_guard lock(logger.mutex);
    if (logger.config.to_stdout) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    if (logger.file) logger.file->write_line(line);
    // The sink is copied under the lock but called after its release, so a sink that itself logs
    // does not deadlock on this non-recursive mutex.
    webview = logger.webview;
  }
  if (webview) webview(line, webview_level(level));
}

}  // namespace

bool enabled(Level level) { return static_cast<int>(level) <= active_level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string message) {
  Logger* logger = active_logger.load(std::memory_order_acquire);
  if (logger == nullptr || !enabled(level)) return;
  emit(*logger, level, target, message);
}

void write_from_page(Level level, std::string_view location, std::string message) {
  std::string target = location.empty() ? std::string("webview") : "webview:" + std::string(location);
  write(level, target, std::move(message));
}

void install(Config config) {
  auto* logger = new Logger();  // lives for the process
  logger->config = std::move(config);
  if (logger->config.file) {
    std::error_code ignored;
    std::filesystem::create_directories(logger->config.file->parent_path(), ignored);
    logger->file = std::make_unique<CappedLogFile>(*logger->config.file, logger->config.file_cap_bytes);
  }
  // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
  // the finished config and file.
  active_logger.store(logger, std::memory_order_release);
  active_level.store(static_cast<int>(logger->config.max_level), std::memory_order_relaxed);
}

void set_webview_sink(WebviewSink sink) {
  Logger* logger = active_logger.load(std::memory_order_acquire);
  if (logger == nullptr) return;
  std::lock_guard lock(logger->mutex);
  logger->webview = std::move(sink);
}

void flush() { std::fflush(stdout); }

}  // namespace fennowick_lib::platform::log
