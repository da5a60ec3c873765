#pragma once
// The commands that read a vault without changing it: every note, one note with its text, one
// note's metadata or several notes' at once, every folder.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/storage/file_descriptor.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::service {

struct ReadVersion {
  std::string text;
  struct stat status {};
};

// The content and the status it was read under, both from one descriptor; a file rewritten in
// place while it is read is read again.
base::Result<ReadVersion> read_consistent(const std::filesystem::path& path);
base::Result<ReadVersion> read_consistent(const base::storage::FileDescriptor& file);

// Every note below the folder, sorted by path bytes.
base::Result<std::vector<NoteMeta>> list_notes_at(const std::filesystem::path& root);

base::Result<std::vector<NoteMeta>> list_notes_sync(platform::AppHandle& app, const std::string& vault_id);
// The text and the metadata come from one open descriptor, read again when the file changed
// while it was read, so the time handed out never belongs to newer text than the one read.
base::Result<NoteDoc> read_note_sync(platform::AppHandle& app, const std::string& vault_id, const std::string& note_id);
base::Result<NoteMeta> read_note_meta_sync(platform::AppHandle& app, const std::string& vault_id,
                                           const std::string& note_id);
// Each note's metadata in the order asked, read as `read_note_meta_sync` reads one; a note that
// cannot be read carries its error and leaves the others alone. Fails only for the vault.
base::Result<std::vector<NoteMetaReading>> read_notes_meta_sync(platform::AppHandle& app, const std::string& vault_id,
                                                                const std::vector<std::string>& note_ids);
base::Result<std::vector<std::string>> list_folders_sync(platform::AppHandle& app, const std::string& vault_id);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<base::Result<std::vector<NoteMeta>>> list_notes(platform::AppHandle& app,
                                                                           std::string vault_id);
shared::blocking::Deferred<base::Result<NoteDoc>> read_note(platform::AppHandle& app, std::string vault_id,
                                                            std::string note_id);
shared::blocking::Deferred<base::Result<NoteMeta>> read_note_meta(platform::AppHandle& app, std::string vault_id,
                                                                  std::string note_id);
shared::blocking::Deferred<base::Result<std::vector<NoteMetaReading>>> read_notes_meta(
    platform::AppHandle& app, std::string vault_id, std::vector<std::string> note_ids);
shared::blocking::Deferred<base::Result<std::vector<std::string>>> list_folders(platform::AppHandle& app,
                                                                                std::string vault_id);

}  // namespace fennowick_lib::features::notes::service
