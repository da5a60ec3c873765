#pragma once
// The commands that change single notes: saving with a modification-time check, creating a note
// that must not exist yet, deleting and renaming. Paths inside ".git" or the top-level
// ".fennowick" are refused; a note that is a link is deleted and renamed as the link.

#include <cstdint>

#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/result.hpp"

namespace fennowick_lib::features::notes::service {

// The note's new modification time. The note keeps its permission bits.
shared::Result<std::int64_t> write_note_sync(platform::AppHandle& app, const NoteWriteArgs& args);
shared::Result<NoteMeta> create_note_sync(platform::AppHandle& app, const NoteCreateArgs& args);
shared::Status delete_note_sync(platform::AppHandle& app, const NoteDeleteArgs& args);
shared::Status rename_note_sync(platform::AppHandle& app, const NoteRenameArgs& args);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<shared::Result<std::int64_t>> write_note(platform::AppHandle& app, NoteWriteArgs args);
shared::blocking::Deferred<shared::Result<NoteMeta>> create_note(platform::AppHandle& app, NoteCreateArgs args);
shared::blocking::Deferred<shared::Status> delete_note(platform::AppHandle& app, NoteDeleteArgs args);
shared::blocking::Deferred<shared::Status> rename_note(platform::AppHandle& app, NoteRenameArgs args);

}  // namespace fennowick_lib::features::notes::service
