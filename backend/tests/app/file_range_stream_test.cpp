/*
 * Checks that a `GInputStream` over part of an open file yields just the bytes from an offset, up
 * to a length or the file's end. One test drains it with blocking reads of several block sizes,
 * the other makes one asynchronous read on a main loop of its own. Both write a small file into a
 * temporary folder and hand the stream a shared, read-only descriptor.
 */
#include "platform/gtk/file_range_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject.hpp"
#include "support/temp_folder.hpp"

namespace gtk = fennowick_lib::platform::gtk;
using fennowick_lib::base::storage::FileDescriptor;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;

namespace {

std::shared_ptr<const FileDescriptor> open_file(const std::filesystem::path& path) {
  return std::make_shared<const FileDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Everything the stream gives, read in blocks of `block` bytes.
std::string read_all(GInputStream* stream, std::size_t block) {
  std::string text;
  std::string buffer(block, '\0');
  while (true) {
    GError* error = nullptr;
    gssize got = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error);
    if (error != nullptr) {
      std::string message = error->message;
      g_error_free(error);
      return "error: " + message;
    }
    // Errors have returned above, so this is the zero that marks the end of the stream.
    if (got <= 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

TEST(FileRangeStreams, GiveExactlyTheirPartOfTheFile) {
  TempFolder folder;
  write_text(folder / "digits", "0123456789");
  struct Case {
    std::uint64_t offset;
    std::uint64_t length;
    std::size_t block;
    const char* expected;
  };
  const Case cases[] = {
      {0, 10, 4096, "0123456789"},
      {3, 4, 4096, "3456"},
      {3, 4, 1, "3456"},
      {7, 3, 2, "789"},
      {9, 1, 8, "9"},
      // A file cut short since its size was taken ends the stream at its end.
      {6, 100, 3, "6789"},
      {10, 5, 8, ""},
      {4, 0, 8, ""},
  };
  for (const auto& c : cases) {
    // `{6, 100, 3}` reads "678", then "9", then nothing. Each case opens the file anew, so no read
    // position carries over.
    auto stream = gtk::adopt(gtk::file_range_stream_new(open_file(folder / "digits"), c.offset, c.length));
    EXPECT_EQ(read_all(stream.get(), c.block), c.expected) << c.offset << "+" << c.length << " by " << c.block;
  }
}

TEST(FileRangeStreams, AnswerAsynchronousReadsOfTheMainLoop) {
  TempFolder folder;
  write_text(folder / "text", "streamed from the file");
  // Nine bytes cover "streamed ", so the four that follow are "from".
  auto stream = gtk::adopt(gtk::file_range_stream_new(open_file(folder / "text"), 9, 4));
  struct Read {
    GMainLoop* loop;
    std::string bytes = std::string(64, '\0');
    gssize got = -1;
  };
  GMainContext* context = g_main_context_new();
  // GIO delivers the callback to the context that is the thread's default when the read starts, so
  // this must precede the read; otherwise the loop below would never see it.
  g_main_context_push_thread_default(context);
  Read read{g_main_loop_new(context, FALSE)};
  g_input_stream_read_async(
      stream.get(), read.bytes.data(), read.bytes.size(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* done = static_cast<Read*>(data);
        done->got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        g_main_loop_quit(done->loop);
      },
      &read);
  g_main_loop_run(read.loop);
  g_main_loop_unref(read.loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  // The 64-byte buffer has room for the rest of the text, so four shows that the range sets the
  // limit.
  ASSERT_EQ(read.got, 4);
  EXPECT_EQ(read.bytes.substr(0, 4), "from");
  EXPECT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
}
