#pragma once
// A GInputStream over part of an open file, for answers streamed to the web view.

#include <gio/gio.h>

#include <cstdint>
#include <memory>

#include "base/storage/file_descriptor.hpp"

namespace fennowick_lib::platform::gtk {

// `length` bytes of the file from `offset`, read with pread in the blocks the reader asks for
// (a file cut short meanwhile ends the stream early). The stream has no asynchronous reads of
// its own, so GLib runs each one on a worker thread: the main loop never waits for the disk, and
// the web view takes one block at a time, which leaves room between them for the commands it
// carries on the same channel. A full reference for the caller.
GInputStream* file_range_stream_new(std::shared_ptr<const base::storage::FileDescriptor> file, std::uint64_t offset,
                                    std::uint64_t length);

}  // namespace fennowick_lib::platform::gtk
