/*
 * Runs one detached thread per watched vault, which turns inotify events into changes, drops stale
 * cached state and emits the resulting events to the pages. Watching a vault sets up the tree and
 * the stop signal, registers them and starts the thread; later calls for the same vault only add
 * to a count. The thread sleeps until the inotify descriptor or the stop signal becomes readable.
 * It owns the tree alone, so the registry, behind its mutex, and the stop signal are what it
 * shares with the callers.
 */
#include "features/watcher/service.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "features/file_search/service.hpp"
#include "features/notes/change_refresh.hpp"
#include "features/notes/service.hpp"
#include "features/watcher/events.hpp"
#include "features/workspace/service.hpp"
#include "platform/log.hpp"
#include "shared/blocking.hpp"

namespace fennowick_lib::features::watcher::service {

using base::fail;
using base::Status;
using shared::blocking::run_blocking;

namespace {

constexpr std::string_view kWatcherServiceLog = "fennowick_lib::features::watcher::service";
// Linux allows 16 bytes for a thread name, the closing zero included, and refuses a longer one.
constexpr std::size_t kThreadNameBytes = 15;
// A read fails when the buffer cannot hold the next event, so this must stay larger than one event
// with the longest file name.
constexpr std::size_t kReadBuffer = 256 * 1024;
// The two halves of a rename come together; a half still alone after this long moved in or out.
constexpr int kRenamePairWaitMs = 5;

// The prefix takes 14 of the 15 bytes the system keeps, so only the first character of the id
// shows up there; the log line gets the full name.
std::string thread_name(std::string_view vault_id) { return "vault-watcher-" + std::string(vault_id.substr(0, 8)); }

std::string join(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

std::string parent_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Turns the inotify events of one vault into changes, keeping the watches in step.
class ChangeReader {
 public:
  ChangeReader(std::string vault_id, InotifyTree& tree) : vault_id_(std::move(vault_id)), tree_(tree) {}

  void take(const inotify_event& event) {
    // Comes first because an overflow event belongs to no watch. A waiting rename half is dropped
    // with it, as its other half may be among the lost events and the resync puts the watches
    // right.
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      overflowed_ = true;
      pending_from_.reset();
      return;
    }
    if ((event.mask & IN_IGNORED) != 0) {
      tree_.dropped(event.wd);
      return;
    }
    const std::string* folder = tree_.folder_of(event.wd);
    // Events queued before a watch was removed still arrive and have no folder any more.
    if (folder == nullptr) return;
    if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
      // For a folder below the root, the watch on its parent reports the same removal or move by
      // name, so only the root needs a word here.
      if (event.wd == tree_.root_watch()) {
        platform::log::warn(kWatcherServiceLog, "File watcher for {} reported: {}", vault_id_,
                            (event.mask & IN_UNMOUNT) != 0 ? "the vault's file system was unmounted"
                                                           : "the vault folder was deleted or moved away");
      }
      return;
    }
    if (event.len == 0) return;
    std::string_view name(event.name);
    // The top-level repository and settings folders are neither watched nor reported.
    if (folder->empty() && (name == ".git" || name == ".fennowick")) return;
    // Built before `settle_pending`, which may forget a whole tree and erase the map entry
    // `folder` points to.
    std::string path = join(*folder, name);
    bool is_dir = (event.mask & IN_ISDIR) != 0;
    // The kernel gives both halves of a rename the same cookie. With cookie 7 waiting, only a
    // moved-to event with cookie 7 completes it; any other event first settles the waiting half as
    // moved out, which keeps the changes in disk order.
    if (pending_from_ && !((event.mask & IN_MOVED_TO) != 0 && event.cookie == pending_from_->cookie)) {
      settle_pending();
    }
    if ((event.mask & IN_CREATE) != 0) {
      add(ChangeKind::Created, path, is_dir);
      if (is_dir) {
        // Whatever came into the folder before its watch existed is reported now.
        std::vector<std::string> files;
        // A file made after the watch was set but before the listing is found here and also has
        // its own event, so it can be reported as created twice.
        watch(path, &files);
        for (auto& file : files) add(ChangeKind::Created, std::move(file), false);
      }
    } else if ((event.mask & IN_DELETE) != 0) {
      add(ChangeKind::Removed, path, is_dir);
    } else if ((event.mask & IN_MOVED_FROM) != 0) {
      pending_from_ = PendingFrom{event.cookie, path, is_dir};
    } else if ((event.mask & IN_MOVED_TO) != 0) {
      // The check above has already settled a half with another cookie, so whatever still waits
      // here belongs to this event.
      if (pending_from_) {
        add(ChangeKind::RenamedFrom, pending_from_->path, pending_from_->is_dir);
        add(ChangeKind::RenamedTo, path, is_dir);
        // The watches move along with the folder; only their stored paths need the new name, or
        // later events inside it would be reported under the old one.
        if (is_dir) tree_.rename_tree(pending_from_->path, path);
        pending_from_.reset();
      } else {
        add(ChangeKind::MovedIn, path, is_dir);
        // Files inside are not collected: the single change for the folder stands for its content.
        if (is_dir) watch(path, nullptr);
      }
    } else if ((event.mask & (IN_CLOSE_WRITE | IN_ATTRIB)) != 0 && !is_dir) {
      add(ChangeKind::Modified, path, false);
    }
  }

  bool has_pending() const { return pending_from_.has_value(); }

  // A move whose other half never came: it left the vault.
  void settle_pending() {
    if (!pending_from_) return;
    add(ChangeKind::MovedOut, pending_from_->path, pending_from_->is_dir);
    // The watches would otherwise follow the folder and go on reporting changes outside the vault.
    if (pending_from_->is_dir) tree_.forget_tree(pending_from_->path);
    pending_from_.reset();
  }

  std::vector<Change> take_changes() { return std::exchange(changes_, {}); }
  bool take_overflow() { return std::exchange(overflowed_, false); }

 private:
  struct PendingFrom {
    std::uint32_t cookie;
    std::string path;
    bool is_dir;
  };

  void add(ChangeKind kind, std::string path, bool is_dir) {
    // Only the reported path is made valid UTF-8. The tree keeps the raw bytes, because a path
    // with replaced characters would no longer open the folder on disk.
    changes_.push_back(Change{kind, base::text::to_utf8_lossy(path), is_dir});
  }

  void watch(const std::string& folder, std::vector<std::string>* files) {
    if (auto watched = tree_.watch_tree(folder, files); !watched) {
      platform::log::warn(kWatcherServiceLog, "File watcher for {} reported: {}", vault_id_, watched.error());
    }
  }

  std::string vault_id_;
  InotifyTree& tree_;
  std::optional<PendingFrom> pending_from_;
  std::vector<Change> changes_;
  bool overflowed_ = false;
};

// Drops what the changes made stale, then tells every window.
void publish(platform::AppHandle& app, const std::string& vault_id, const std::vector<Change>& changes, bool resynced) {
  // Collected in full before anything is sent, so one refresh covers the whole batch.
  std::vector<VaultFsEvent> events;
  for (const auto& change : changes) {
    for (auto& event : events_for(change, vault_id)) events.push_back(std::move(event));
  }
  if (resynced) events.push_back(VaultFsEvent{FsEventType::VaultResynced, vault_id, ""});
  if (events.empty()) return;
  notes::service::Touched touched;
  touched.notes = false;
  for (const auto& event : events) {
    touched.notes = touched.notes || changes_note_set(event);
    // A folder event for "a/b" touches the tree "a/b" and the listing of "a". A note or asset
    // event for "a/n.md" touches only the listing of "a", and one for "n.md" the root, written as
    // "". A resync touches the whole tree from the root.
    switch (event.type) {
      case FsEventType::FolderAdded:
      case FsEventType::FolderRemoved:
        touched.trees.insert(event.path);
        touched.folders.insert(parent_of(event.path));
        break;
      case FsEventType::TreeChanged:
        touched.folders.insert(event.path);
        break;
      case FsEventType::VaultResynced:
        touched.trees.insert("");
        break;
      default:
        touched.folders.insert(parent_of(event.path));
        break;
    }
  }
  // Must come before the events go out: a page may ask for fresh data as soon as it hears of a
  // change.
  notes::service::refresh_after_change(app, vault_id, touched);
  for (const auto& event : events) app.emit(kFsEvent, base::json::Json(event));
}

// True only when poll reports something within the time; a timeout and an error both give false.
// An interrupted wait starts again with the full timeout.
bool wait_readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  while (true) {
    int ready = ::poll(&entry, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

// Reads what the instance holds now; false when it failed for good.
bool read_available(int fd, std::vector<char>& buffer, ChangeReader& reader, const std::string& vault_id) {
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      // The descriptor is non-blocking, so this means the queue is empty and not that the read
      // failed.
      if (errno == EAGAIN) return true;
      platform::log::warn(kWatcherServiceLog, "File watcher for {} reported: {}", vault_id,
                          base::storage::io_error_text(errno));
      return false;
    }
    if (got == 0) return true;
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      reader.take(*event);
      // Events vary in size, and `len` counts the name with its zero padding: a 16-byte header
      // with a `len` of 16 moves the offset by 32.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

// Each round drains the queue, gives an open rename a short time to complete, repairs the watches
// after an overflow and then publishes. The loop ends on the stop signal or on a failed poll or
// read.
void drain_events(platform::AppHandle& app, const std::string& vault_id, InotifyTree tree,
                  std::shared_ptr<StopSignal> stop) {
  std::vector<char> buffer(kReadBuffer);
  ChangeReader reader(vault_id, tree);
  pollfd watched[2] = {{tree.fd(), POLLIN, 0}, {stop->fd(), POLLIN, 0}};
  while (true) {
    watched[0].revents = watched[1].revents = 0;
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      platform::log::warn(kWatcherServiceLog, "File watcher for {} reported: {}", vault_id,
                          base::storage::io_error_text(errno));
      break;
    }
    // The stop signal wins over waiting events, which are then neither read nor published.
    if (watched[1].revents != 0) break;
    if (watched[0].revents == 0) continue;
    bool healthy = read_available(tree.fd(), buffer, reader, vault_id);
    // A rename's second half may still be on its way.
    while (healthy && reader.has_pending() && wait_readable(tree.fd(), kRenamePairWaitMs)) {
      healthy = read_available(tree.fd(), buffer, reader, vault_id);
    }
    // Nothing may stay pending across the endless poll above, or a move out of the vault would go
    // unreported until the next event.
    reader.settle_pending();
    bool overflowed = reader.take_overflow();
    if (overflowed) {
      platform::log::warn(kWatcherServiceLog, "File watcher for {} lost events; walking the vault again", vault_id);
      // Runs before publishing, so the watches are renewed by the time the pages are told to look
      // again.
      if (auto synced = tree.resync(); !synced) {
        platform::log::warn(kWatcherServiceLog, "File watcher for {} reported: {}", vault_id, synced.error());
      }
    }
    publish(app, vault_id, reader.take_changes(), overflowed);
    // Checked after publishing, so changes read before the failure still reach the pages.
    if (!healthy) break;
  }
  platform::log::debug(kWatcherServiceLog, "File watcher for {} stopped", vault_id);
}

// Blocks while it walks the vault. The registry is checked twice, because the lock is not held
// during that walk and other vaults can be watched or released meanwhile.
Status watch_vault_sync(platform::AppHandle& app, const std::string& window_label, const std::string& vault_id) {
  platform::log::info(kWatcherServiceLog, "Watching vault vault_id={}", vault_id);
  auto* registry = app.state<WatcherRegistry>();
  if (registry == nullptr) return fail("watcher registry unavailable");
  {
    std::lock_guard lock(registry->mutex);
    if (auto found = registry->watchers.find(vault_id); found != registry->watchers.end()) {
      ++found->second.subscribers[window_label];
      return {};
    }
  }
  auto root = workspace::service::vault_path(app, vault_id);
  if (!root) return std::move(root).take_error();
  auto canonical = notes::service::canonical_vault_root(*root);
  if (!canonical) return std::move(canonical).take_error();
  auto tree = InotifyTree::open(*canonical);
  if (!tree) return fail("cannot watch " + canonical->string() + ": " + tree.error());
  if (auto watched = tree->watch_tree(""); !watched) {
    return fail("cannot watch " + canonical->string() + ": " + watched.error());
  }
  auto stop = std::make_shared<StopSignal>();
  if (!stop->valid()) {
    return fail("cannot watch " + canonical->string() + ": " + base::storage::io_error_text(errno));
  }
  {
    std::lock_guard lock(registry->mutex);
    // If two windows ask at once, both may find no watcher and walk the vault; the second to get
    // here adds its count to the first one's entry and starts no thread.
    if (auto found = registry->watchers.find(vault_id); found != registry->watchers.end()) {
      // Another call started the vault's watcher meanwhile: this one's watches close unused.
      ++found->second.subscribers[window_label];
      return {};
    }
    WatcherRuntime runtime;
    runtime.stop = stop;
    runtime.subscribers[window_label] = 1;
    registry->watchers.emplace(vault_id, std::move(runtime));
  }
  std::string name = thread_name(vault_id);
  try {
    // The thread owns the tree and its own share of the stop signal, so the signal outlives its
    // removal from the registry. `app` is held by reference and must outlive the detached thread.
    std::thread thread([&app, vault_id, name, tree = std::move(tree).value(), stop]() mutable {
      ::pthread_setname_np(::pthread_self(), name.substr(0, kThreadNameBytes).c_str());
      platform::log::debug(kWatcherServiceLog, "File watcher for {} running on thread {} with {} watches", vault_id,
                           name, tree.watch_count());
      drain_events(app, vault_id, std::move(tree), std::move(stop));
    });
    thread.detach();
  } catch (const std::system_error& error) {
    // Takes back the subscription registered above, since the caller is told that watching failed.
    registry->unsubscribe(vault_id, window_label);
    return fail(std::string("cannot start the watcher thread: ") + error.what());
  }
  return {};
}

Status unwatch_vault(platform::AppHandle& app, WatcherRegistry& registry, const platform::ipc::CallingWindow& window,
                     const std::string& vault_id) {
  platform::log::info(kWatcherServiceLog, "Unwatching vault vault_id={}", vault_id);
  // Done on each call, even when other windows keep the watcher running.
  file_search::service::invalidate_index(app, vault_id);
  // A stop signal comes back only for the vault's last subscription. Raising it does not wait for
  // the thread to end.
  if (auto stop = registry.unsubscribe(vault_id, window.label)) stop->raise();
  return {};
}

// Gives up what the window still holds in any vault, however many times it asked to watch.
void forget_window(platform::AppHandle& app, std::string_view label) {
  auto* registry = app.state<WatcherRegistry>();
  if (registry == nullptr) return;
  auto stops = registry->drop_window(label);
  if (!stops.empty()) {
    platform::log::info(kWatcherServiceLog, "Stopping {} watcher(s) no window uses after {} ended", stops.size(),
                        label);
  }
  for (const auto& stop : stops) {
    if (stop) stop->raise();
  }
}

shared::blocking::Deferred<Status> watch_vault(platform::AppHandle& app, const platform::ipc::CallingWindow& window,
                                               std::string vault_id) {
  // The label and the id go into the task as its own values, so it does not depend on `window`
  // still being there when it runs; `app` is taken by reference.
  return run_blocking(
      [&app, label = window.label, vault_id = std::move(vault_id)] { return watch_vault_sync(app, label, vault_id); });
}

}  // namespace fennowick_lib::features::watcher::service
