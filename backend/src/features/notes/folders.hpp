#pragma once
// The commands that change whole folders: creating, renaming and deleting. Renames never replace
// an existing folder; deletes never follow a link.

#include <string>

#include "base/result.hpp"
#include "features/notes/records.hpp"
#include "platform/app_handle.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::notes::service {

base::Status create_folder_sync(platform::AppHandle& app, const FolderCreateArgs& args);
base::Status rename_folder_sync(platform::AppHandle& app, const FolderRenameArgs& args);
base::Status delete_folder_sync(platform::AppHandle& app, const FolderDeleteArgs& args);

// The commands: each runs its worker on the blocking pool.
shared::blocking::Deferred<base::Status> create_folder(platform::AppHandle& app, FolderCreateArgs args);
shared::blocking::Deferred<base::Status> rename_folder(platform::AppHandle& app, FolderRenameArgs args);
shared::blocking::Deferred<base::Status> delete_folder(platform::AppHandle& app, FolderDeleteArgs args);

}  // namespace fennowick_lib::features::notes::service
