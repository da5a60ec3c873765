#pragma once
// The commands that change whole folders: creating, renaming and deleting. Renames never replace
// an existing folder; deletes never follow a link.

#include <string>

#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"
#include "shared/result.hpp"

namespace fennowick_lib::features::notes::service {

shared::Status create_folder_sync(platform::AppHandle& app, const FolderCreateArgs& args);
shared::Status rename_folder_sync(platform::AppHandle& app, const FolderRenameArgs& args);
shared::Status delete_folder_sync(platform::AppHandle& app, const FolderDeleteArgs& args);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<shared::Status> create_folder(platform::AppHandle& app, FolderCreateArgs args);
shared::blocking::Deferred<shared::Status> rename_folder(platform::AppHandle& app, FolderRenameArgs args);
shared::blocking::Deferred<shared::Status> delete_folder(platform::AppHandle& app, FolderDeleteArgs args);

}  // namespace fennowick_lib::features::notes::service
