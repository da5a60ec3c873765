#pragma once
// The commands that change single notes: saving with a modification-time check, creating a note
// that must not exist yet, deleting and renaming. Paths inside ".git" or the top-level
// ".fennowick" are refused; a note that is a link is deleted and renamed as the link.

#include <cstdint>

#include "base/result.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::service {

// The note's new modification time. The note keeps its permission bits.
base::Result<std::int64_t> write_note_sync(platform::AppHandle& app, const NoteWriteArgs& args);
base::Result<NoteMeta> create_note_sync(platform::AppHandle& app, const NoteCreateArgs& args);
base::Status delete_note_sync(platform::AppHandle& app, const NoteDeleteArgs& args);
base::Status rename_note_sync(platform::AppHandle& app, const NoteRenameArgs& args);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<base::Result<std::int64_t>> write_note(platform::AppHandle& app, NoteWriteArgs args);
shared::blocking::Deferred<base::Result<NoteMeta>> create_note(platform::AppHandle& app, NoteCreateArgs args);
shared::blocking::Deferred<base::Status> delete_note(platform::AppHandle& app, NoteDeleteArgs args);
shared::blocking::Deferred<base::Status> rename_note(platform::AppHandle& app, NoteRenameArgs args);

}  // namespace fennowick_lib::features::notes::service
