/*
 * Checks that image_arrived_whole can tell a complete image from one that lost its end, given a
 * MIME type and the bytes. The samples are tiny and hold little more than a format's opening bytes
 * and what marks its end: a closing chunk or marker for PNG, JPEG and GIF, a length field for WebP
 * and BMP. One table runs them whole and shortened.
 */
#include "platform/image_ends.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using fennowick_lib::platform::image_arrived_whole;

Bytes with_tail(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The amount must not exceed the size, or the unsigned subtraction wraps around.
Bytes cut_short(Bytes bytes, std::size_t by) {
  bytes.resize(bytes.size() - by);
  return bytes;
}

const Bytes kWholePng = with_tail({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3},
                                  {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82});
const Bytes kWholeJpeg = {0xff, 0xd8, 0xff, 0xe0, 9, 9, 0xff, 0xd9};
const Bytes kWholeGif = {'G', 'I', 'F', '8', '9', 'a', 7, 0x3b};
// "RIFF", 12 bytes after the first eight, "WEBP", then eight bytes of chunks.
const Bytes kWholeWebp = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'E', 'B', 'P', 1, 2, 3, 4, 5, 6, 7, 8};
// "BM" and a file size of 10.
const Bytes kWholeBmp = {'B', 'M', 10, 0, 0, 0, 0, 0, 0, 0};

TEST(ImageArrivedWhole, TellsATransferCutShortFromAWholeOne) {
  struct Case {
    std::string type;
    Bytes bytes;
    bool whole;
  };
  // WebP declares 8 + 12 = 20 bytes, so 18 are too few. A type without a known ending, such as
  // TIFF, counts as whole.
  const Case cases[] = {
      {"image/png", kWholePng, true},
      {"image/png", cut_short(kWholePng, 1), false},
      {"image/png", {}, false},
      {"image/jpeg", kWholeJpeg, true},
      {"image/jpeg", cut_short(kWholeJpeg, 1), false},
      {"image/gif", kWholeGif, true},
      {"image/gif", cut_short(kWholeGif, 1), false},
      {"image/webp", kWholeWebp, true},
      {"image/webp", cut_short(kWholeWebp, 2), false},
      {"image/webp", {'R', 'I'}, false},
      {"image/bmp", kWholeBmp, true},
      {"image/bmp", cut_short(kWholeBmp, 3), false},
      {"image/tiff", {1, 2, 3}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image_arrived_whole(c.type, c.bytes), c.whole) << c.type << " of " << c.bytes.size() << " bytes";
  }
}

}  // namespace
