#pragma once
// Walks of a vault. Every walk skips ".git" and ".fennowick" with everything below them and
// reports every other entry, dot-prefixed ones included: the starting folder first (depth 0),
// then depth first, each entry before the entries below it, in the order the file system lists
// them. Links below the start are reported as links and never entered; a starting folder that
// is itself a link is followed.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/storage/file_descriptor.hpp"

namespace fennowick_lib::shared::walk {

enum class EntryKind { File, Folder, Symlink, Other };

struct WalkEntry {
  std::filesystem::path path;
  std::size_t depth = 0;
  // The entry's own type: a link is a link, whatever it points to.
  EntryKind kind = EntryKind::Other;

  bool is_file() const { return kind == EntryKind::File; }
  bool is_folder() const { return kind == EntryKind::Folder; }
  bool is_symlink() const { return kind == EntryKind::Symlink; }
};

// A folder or entry that could not be read; callers skip these.
struct WalkError {
  std::filesystem::path path;
  std::size_t depth = 0;
  std::string message;
};

inline constexpr std::string_view kHiddenWalkNames[] = {".git", ".fennowick"};

// A note by its name alone: the extension is exactly "md" (a name whose only "." is its first
// character has no extension).
bool is_note_file(const std::filesystem::path& path);
// A regular file (not followed through a link) that is a note by name, whose path is UTF-8: a
// note is named in the page by its path as text, so a name that is not text could never be
// opened. A FIFO or a device named like a note is no note.
bool markdown_files(const WalkEntry& entry);

void walk_visible(const std::filesystem::path& folder, const std::function<void(const WalkEntry&)>& on_entry,
                  const std::function<void(const WalkError&)>& on_error = {});
// The same walk, ended as soon as `on_entry` answers false.
void walk_visible_while(const std::filesystem::path& folder, const std::function<bool(const WalkEntry&)>& on_entry,
                        const std::function<void(const WalkError&)>& on_error = {});
// The same walk of a folder already open for reading (one reached without following links, say),
// reported as `folder`.
void walk_visible_from(base::storage::FileDescriptor start, const std::filesystem::path& folder,
                       const std::function<bool(const WalkEntry&)>& on_entry,
                       const std::function<void(const WalkError&)>& on_error = {});

}  // namespace fennowick_lib::shared::walk
