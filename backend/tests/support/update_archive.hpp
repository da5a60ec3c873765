/*
 * Turns a list of in-memory entries into one tar file on disk, written in the order given, so a
 * test can choose the names, modes and link targets an archive holds.
 */
#pragma once
// Writes tar archives for the updater's tests with libarchive: gzip'd by default, each entry a
// regular file unless it names a symbolic-link target.

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fennowick_lib::test_support {

struct ArchiveEntry {
  std::string name;
  std::string content;
  // When set, the entry becomes a link to this target and `content` is not written.
  std::optional<std::string> symlink_to = std::nullopt;
  int mode = 0644;
};

inline void write_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries,
                          bool gzip = true) {
  archive* writer = archive_write_new();
  if (gzip) archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) {
    // The writer is freed before the throw because nothing else owns it.
    archive_write_free(writer);
    throw std::runtime_error("cannot write " + path.string());
  }
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    if (item.symlink_to) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, item.symlink_to->c_str());
      // A tar header carries the size ahead of the data, so it is set before the header is
      // written: zero for a link, the length of `content` for a file.
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    archive_write_header(writer, entry);
    if (!item.symlink_to) archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

}  // namespace fennowick_lib::test_support
