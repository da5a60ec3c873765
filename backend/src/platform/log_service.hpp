#pragma once
// Set-up of the process-wide logger: its level filter, its line format and its three targets
// (standard output, a size-capped log file, the pages of the web views).

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/log.hpp"

namespace fennowick_lib::platform::log {

// Receives each formatted line (without its line break) with its page level number.
using WebviewSink = std::function<void(const std::string& line, int level)>;

struct Config {
  Level max_level = Level::Info;
  bool to_stdout = true;
  // A relative file name is placed in the application's log folder by the shell.
  std::optional<std::filesystem::path> file;
  std::size_t file_cap_bytes = 40'000;
  Formatter format;
};

// An append-only log file that starts anew instead of growing past its cap, so no older file
// ever remains beside it.
class CappedLogFile {
 public:
  CappedLogFile(std::filesystem::path path, std::size_t cap_bytes);
  ~CappedLogFile();
  CappedLogFile(const CappedLogFile&) = delete;
  CappedLogFile& operator=(const CappedLogFile&) = delete;

  // Writes the line followed by "\n"; false when the file cannot be written.
  bool write_line(std::string_view line);
  std::size_t size() const { return size_; }

 private:
  bool open_fresh(bool truncate);

  std::filesystem::path path_;
  std::size_t cap_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};

// Installs the logger; records written before this call are dropped. The log file's folder is
// created when missing. A file that cannot be opened only loses the file target.
void install(Config config);

// Adds the web-view target once the application exists.
void set_webview_sink(WebviewSink sink);

// A record that a page sent: target "webview", or "webview:" and the page's location.
void write_from_page(Level level, std::string_view location, std::string message);

// Flushes standard output and the file (before the process replaces or ends itself).
void flush();

}  // namespace fennowick_lib::platform::log
