/*
 * Moves a batch of vault items in two passes: each request is first checked against the disk and
 * the rest of the batch, then the survivors are renamed one after another. No rename starts until
 * the checking pass has run through, so an error that ends the command there leaves the vault as
 * it was. A refusal of one item becomes its own result, while an error in resolving the vault, the
 * target folder or an entry ends the whole command. Paths changed by successful moves gather in
 * one record, which is handed to the cache refresh at the end or before an early return.
 */
#include "features/notes/moving.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "base/storage/file_system.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/notes/change_refresh.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"
#include "shared/storage/files.hpp"

namespace fennowick_lib::features::notes::service {

using base::fail;
using base::Result;
using base::Status;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kNotesMovingLog = "fennowick_lib::features::notes::service";

// Both paths are relative to the vault. `is_folder` is the caller's claim, already confirmed on
// disk by the time an item is pending.
struct PendingMove {
  std::string path;
  bool is_folder = false;
  std::string new_path;
};

MoveItemResult move_failure(std::string path, std::string new_path, std::string error) {
  return MoveItemResult{std::move(path), std::move(new_path), false, std::move(error)};
}

MoveItemResult move_success(std::string path, std::string new_path) {
  return MoveItemResult{std::move(path), std::move(new_path), true, std::nullopt};
}

// Device and inode together identify an entry, so two spellings of one path compare equal where
// the file system ignores case.
bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Moves one pending item. A failure of the whole command comes back as an error; an item's own
// failure as its result.
Result<MoveItemResult> execute_move(const std::filesystem::path& root, const PendingMove& move, bool overwrite,
                                    const RenameAt& rename) {
  auto source = locate_entry(root, move.path);
  if (!source) return std::move(source).take_error();
  auto target = locate_entry(root, move.new_path);
  if (!target) return std::move(target).take_error();
  // The source passed this check before it became pending; the exact destination is checked here,
  // before anything is opened or created.
  if (auto allowed = refuse_protected(target->base, move.new_path, target->absolute()); !allowed) {
    return move_failure(move.path, move.new_path, std::move(allowed).error());
  }
  auto from = open_entry(*source);
  if (!from) return move_failure(move.path, move.new_path, std::move(from).error());
  auto to = open_entry(*target, Missing::Create);
  if (!to) return move_failure(move.path, move.new_path, std::move(to).error());
  // The plain numbers stay usable only while `from` and `to` live. Every later step names entries
  // relative to these open folders, so renaming a parent folder meanwhile does not redirect the
  // move.
  int from_folder = from->folder.get();
  int to_folder = to->folder.get();

  std::string aside;
  struct stat existing {};
  // Links are not followed, so even a dangling link counts as an occupied name.
  if (::fstatat(to_folder, target->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!overwrite) return move_failure(move.path, move.new_path, "target already exists");
    struct stat moving {};
    if (::fstatat(from_folder, source->name.c_str(), &moving, AT_SYMLINK_NOFOLLOW) != 0) {
      return move_failure(move.path, move.new_path, base::storage::io_error_text(errno));
    }
    // When both names lead to one entry, putting the target aside would take the source away with
    // it. Such a move, for example "Notes/a.md" to "notes/a.md" on a volume that ignores case,
    // goes straight to the rename.
    if (!same_entry(existing, moving)) {
      struct stat followed {};
      // A link is judged by what it points to, and by itself when it dangles. A link to a folder
      // therefore cannot be replaced by a note, while a dangling one can.
      bool target_is_dir = ::fstatat(to_folder, target->name.c_str(), &followed, 0) == 0 ? S_ISDIR(followed.st_mode)
                                                                                         : S_ISDIR(existing.st_mode);
      if (move.is_folder && !target_is_dir) {
        return move_failure(move.path, move.new_path, "cannot overwrite file with folder");
      }
      if (!move.is_folder && target_is_dir) {
        return move_failure(move.path, move.new_path, "cannot overwrite folder with note");
      }
      // The replaced entry waits under a hidden name until the item stands in its place.
      aside = free_temporary_name(to_folder, target->name, "replaced");
      // A failure here returns before the source has been touched.
      if (int error = rename(to_folder, target->name, to_folder, aside); error != 0) {
        return move_failure(move.path, move.new_path, base::storage::io_error_text(error));
      }
    }
  }
  auto moved = rename_with_temp_name_at(from_folder, source->name, to_folder, target->name, rename);
  if (!moved) {
    std::string error = std::move(moved).error();
    if (!aside.empty()) {
      // If putting the old entry back fails too, it stays under the hidden name and both errors
      // are reported together.
      if (int restore = rename(to_folder, aside, to_folder, target->name); restore != 0) {
        error += "; restoring the replaced item failed: " + base::storage::io_error_text(restore);
      }
    }
    return move_failure(move.path, move.new_path, std::move(error));
  }
  if (!aside.empty()) {
    // The item already stands in its place, so a failed clean-up is only logged and the move still
    // counts as a success.
    if (auto removed = remove_tree_at(to_folder, aside); !removed) {
      platform::log::warn(kNotesMovingLog, "Could not remove the replaced {}: {}", (target->folder / aside).string(),
                          removed.error());
    }
  }
  return move_success(move.path, move.new_path);
}

}  // namespace

// Results are grouped by when an item was decided, not by request order, so callers must match
// them by path. Moving folder "a", note "a/b.md" and "" into "c" reports "" first, then "a/b.md",
// then "a".
Result<std::vector<MoveItemResult>> move_items_sync(platform::AppHandle& app, const MoveItemsArgs& args,
                                                    const RenameAt& rename) {
  platform::log::info(kNotesMovingLog, "Moving items vault_id={} target_folder={} item_count={}", args.vault_id,
                      args.target_folder, args.items.size());
  auto root = workspace::service::vault_path(app, args.vault_id);
  if (!root) return std::move(root).take_error();
  auto base = canonical_vault_root(*root);
  if (!base) return std::move(base).take_error();
  // An empty target folder means the vault root.
  std::filesystem::path target_folder = *base;
  if (!args.target_folder.empty()) {
    auto resolved = safe_vault_abs(*root, args.target_folder);
    if (!resolved) return std::move(resolved).take_error();
    target_folder = std::move(resolved).value();
  }
  if (!base::storage::is_folder(target_folder)) return fail("target is not a directory");
  if (auto allowed = refuse_protected(*base, args.target_folder, target_folder); !allowed) {
    return std::move(allowed).take_error();
  }

  std::vector<MoveItemResult> results;
  std::vector<PendingMove> pending;
  std::set<std::string> seen;
  std::set<std::string> contained;
  for (const auto& item : args.items) {
    // Paths are compared as exact text. The first occurrence is judged on its merits and each
    // later one fails, even when the first was refused.
    if (!seen.insert(item.path).second) {
      results.push_back(move_failure(item.path, item.path, "duplicate item path"));
      continue;
    }
    if (item.path.empty()) {
      results.push_back(move_failure("", "", "cannot move vault root"));
      continue;
    }
    if (item.is_folder && is_descendant_path(args.target_folder, item.path)) {
      results.push_back(move_failure(item.path, item.path, "cannot move folder into itself"));
      continue;
    }
    auto source = locate_entry(*root, item.path);
    // Returning without a refresh is enough here, since nothing has moved yet.
    if (!source) return std::move(source).take_error();
    if (auto allowed = refuse_protected(source->base, item.path, source->absolute()); !allowed) {
      results.push_back(move_failure(item.path, item.path, std::move(allowed).error()));
      continue;
    }
    struct stat status {};
    // This follows links, so a link to a folder passes as a folder and a link to a file as a note.
    if (::stat(source->absolute().c_str(), &status) != 0) {
      results.push_back(move_failure(item.path, item.path, base::storage::io_error_text(errno)));
      continue;
    }
    if (item.is_folder && !S_ISDIR(status.st_mode)) {
      results.push_back(move_failure(item.path, item.path, "source is not a directory"));
      continue;
    }
    if (!item.is_folder && !S_ISREG(status.st_mode)) {
      results.push_back(move_failure(item.path, item.path, "source is not a file"));
      continue;
    }
    const std::string& name = source->name;
    if (name.empty() || name == "." || name == ".." || !base::text::is_valid_utf8(name)) {
      return fail("invalid source path");
    }
    // "a/b.md" moved to "c" becomes "c/b.md", and moved to the root becomes "b.md". An unchanged
    // path means the item is already there.
    std::string new_path = args.target_folder.empty() ? name : args.target_folder + "/" + name;
    if (new_path == item.path) {
      results.push_back(move_failure(item.path, new_path, "item already in target folder"));
      continue;
    }
    if (item.is_folder) {
      // The whole request is searched, so contents listed before their folder are found as well. A
      // folder refused above never gets here, which leaves the items inside it free to move on
      // their own.
      for (const auto& other : args.items) {
        if (other.path != item.path && is_descendant_path(other.path, item.path)) contained.insert(other.path);
      }
    }
    pending.push_back(PendingMove{item.path, item.is_folder, std::move(new_path)});
  }

  std::vector<PendingMove> to_move;
  // This needs its own pass because `contained` is complete only after the last item has been
  // checked.
  for (auto& move : pending) {
    if (contained.count(move.path) != 0) {
      results.push_back(move_failure(move.path, move.new_path, "item is contained within another moved folder"));
    } else {
      to_move.push_back(std::move(move));
    }
  }

  // What the moves have changed so far, dropped from the caches however the command ends.
  Touched touched;
  for (const auto& move : to_move) {
    auto outcome = execute_move(*root, move, args.overwrite, rename);
    if (!outcome) {
      // Items moved before the failure stay moved; what they changed is dropped all the same.
      refresh_after_change(app, args.vault_id, touched);
      return std::move(outcome).take_error();
    }
    if (outcome->success) {
      // Both ends are recorded, and a folder also marks the tree below its old path. Failed items
      // record nothing.
      touched.entry(move.path).entry(move.new_path);
      if (move.is_folder) touched.trees.insert(move.path);
    }
    results.push_back(std::move(outcome).value());
  }
  refresh_after_change(app, args.vault_id, touched);
  return results;
}

shared::blocking::Deferred<Result<std::vector<MoveItemResult>>> move_items(platform::AppHandle& app,
                                                                           MoveItemsArgs args) {
  // The arguments move into the closure, but `app` is held by reference and must outlive the work.
  return run_blocking([&app, args = std::move(args)] { return move_items_sync(app, args); });
}

}  // namespace fennowick_lib::features::notes::service
