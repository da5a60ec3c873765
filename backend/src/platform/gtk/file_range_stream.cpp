/*
 * Implements a GInputStream that reads one slice of a shared open file. The constructor function
 * attaches a FileRange to a new GObject, read_range advances it until nothing remains, and closing
 * or finalizing releases it. After a close, reads report the end of the stream.
 */
#include "platform/gtk/file_range_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fennowick_lib::platform::gtk {

namespace {

// The shared pointer keeps the descriptor open while the stream may still read; offset is counted
// from the start of the file.
struct FileRange {
  std::shared_ptr<const base::storage::FileDescriptor> file;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;
};

// GObject allocates this struct without running C++ constructors or destructors, so the range is a
// plain pointer with manual release. The parent has to stay the first member for the casts to
// hold.
struct FileRangeStream {
  GInputStream parent_instance;
  FileRange* range;
};

struct FileRangeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(FileRangeStream, file_range_stream, G_TYPE_INPUT_STREAM)

FileRangeStream* self_of(GInputStream* stream) { return reinterpret_cast<FileRangeStream*>(stream); }

gssize read_range(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  FileRange* range = self_of(stream)->range;
  if (range == nullptr || range->remaining == 0 || count == 0) return 0;
  // Asked for 65536 bytes with 1000 remaining, it reads 1000.
  auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>({count, range->remaining, G_MAXSSIZE}));
  while (true) {
    // pread leaves the descriptor's own position alone, so streams sharing a file do not disturb
    // each other.
    ssize_t got = ::pread(range->file->get(), buffer, wanted, static_cast<off_t>(range->offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved at once, as the GLib calls that follow may change errno.
      int number = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(number), g_strerror(number));
      return -1;
    }
    range->offset += static_cast<std::uint64_t>(got);
    // Zero bytes means the file ended before the range did; clearing remaining makes later reads
    // return the end too.
    range->remaining = got == 0 ? 0 : range->remaining - static_cast<std::uint64_t>(got);
    return got;
  }
}

// Reached from both close and finalize; the null makes the second call harmless.
void release_range(FileRangeStream* self) {
  delete self->range;
  self->range = nullptr;
}

gboolean close_range(GInputStream* stream, GCancellable*, GError**) {
  release_range(self_of(stream));
  return TRUE;
}

void finalize_range(GObject* object) {
  release_range(reinterpret_cast<FileRangeStream*>(object));
  G_OBJECT_CLASS(file_range_stream_parent_class)->finalize(object);
}

void file_range_stream_class_init(FileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize_range;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_range;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_range;
}

void file_range_stream_init(FileRangeStream* self) { self->range = nullptr; }

}  // namespace

GInputStream* file_range_stream_new(std::shared_ptr<const base::storage::FileDescriptor> file, std::uint64_t offset,
                                    std::uint64_t length) {
  auto* stream = static_cast<FileRangeStream*>(g_object_new(file_range_stream_get_type(), nullptr));
  stream->range = new FileRange{std::move(file), offset, length};
  return G_INPUT_STREAM(stream);
}

}  // namespace fennowick_lib::platform::gtk
