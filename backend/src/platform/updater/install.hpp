#pragma once
// Putting a downloaded update in place: the download is staged in a temporary file beside the
// program's file (so the final rename stays on one file system), and the new executable from the
// archive replaces the program's file in one rename, with the old file's permission bits.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace fennowick_lib::platform::updater::install {

// A fresh temporary file beside the target, removed when this goes unless it was renamed away.
class StagingFile {
 public:
  // Fails with a text naming the folder when it cannot be written.
  static base::Result<StagingFile> create(const std::filesystem::path& target);

  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&&) = delete;
  StagingFile(const StagingFile&) = delete;
  ~StagingFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Flushes the content to disk and closes the file.
  base::Status finish();
  // Renames the finished file onto the target and flushes the folder.
  base::Status rename_onto(const std::filesystem::path& target);

 private:
  StagingFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
  bool placed_ = false;
};

// The entry of the archive that holds the new program.
constexpr std::string_view kExecutableName = "fennowick";

// Replaces `target` with the "fennowick" file at the top level of the gzip'd tar `archive`,
// giving it the target's permission bits. On failure the target is untouched and no temporary
// file stays behind.
base::Status replace_from_archive(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace fennowick_lib::platform::updater::install
