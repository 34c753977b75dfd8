// Crafted bodies cut at every length, each in a heap block of exactly that
// many bytes, so that the sanitizer build sees any read or write past the
// chunk the edit is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/file_attributes.h"
#include "swf_bytes.h"

namespace {

using swfbytes::Bytes;

using swfbytes::concat;
using swfbytes::longHeader;
using swfbytes::shortHeader;

// A RECT of `nbits` with all fields 0, and FrameRate and FrameCount.
Bytes frame(uint32_t nbits) {
  Bytes rect((5 + 4 * nbits + 7) / 8, 0);
  rect[0] = static_cast<unsigned char>(nbits << 3);
  return concat({rect, {0x00, 0x18, 0x01, 0x00}});
}

const Bytes kFlags = {0x00, 0x00, 0x00, 0x00};
const size_t kNoEdit = SIZE_MAX;

struct Case {
  const char* what;
  Bytes body;
  size_t flags;  // the byte the whole body has edited, or kNoEdit
};

// The chunk the pass hands over, in a block of exactly `count` bytes.
Bytes editExactly(const Bytes& body, size_t count, bool revert) {
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[count == 0 ? 1 : count]);
  if (count != 0) std::memcpy(chunk.get(), body.data(), count);
  editFileAttributes(chunk.get(), static_cast<uint32_t>(count), revert);
  return Bytes(chunk.get(), chunk.get() + count);
}

TEST(HostileInput, EveryCutOfACraftedBodyEditsOnlyItsFlagsByte) {
  const Case cases[] = {
      {"RECT of 31 bits", concat({frame(31), shortHeader(69, 4), kFlags}), 17 + 4 + 2},
      {"RECT byte claiming 31 bits and nothing else", {0xF8}, kNoEdit},
      {"tag length 2^32 - 1 before FileAttributes",
       concat({frame(15), longHeader(2, 0xFFFFFFFFu), shortHeader(69, 4), kFlags}), kNoEdit},
      // 13 + 6 + 0xFFFFFFFA is 13 again in 32 bits.
      {"tag length that wraps back to the same tag",
       concat({frame(15), longHeader(2, 0xFFFFFFFAu), shortHeader(69, 4), kFlags}), kNoEdit},
      {"long headers in a row",
       concat({frame(15), longHeader(2, 0), longHeader(3, 1), {0x55}, longHeader(69, 4), kFlags}),
       13 + 6 + 7 + 6},
      {"FileAttributes of length 0, then one with flags",
       concat({frame(15), shortHeader(69, 0), shortHeader(69, 4), kFlags}), kNoEdit},
      {"a long header whose length points into the RECT",
       concat({frame(0), longHeader(2, 0xFFFFFFF5u), shortHeader(69, 4), kFlags}), kNoEdit},
  };
  for (const Case& c : cases) {
    // The body with the flag set: what revert starts from and conversion makes.
    Bytes set = c.body;
    if (c.flags != kNoEdit) set[c.flags] |= 0x08;
    for (bool revert : {false, true}) {
      const Bytes& input = revert ? set : c.body;
      const Bytes& edited = revert ? c.body : set;
      for (size_t count = 0; count <= input.size(); ++count) {
        // A cut keeps the edit only when the flags byte lies inside it.
        const Bytes& source = c.flags != kNoEdit && c.flags < count ? edited : input;
        EXPECT_EQ(editExactly(input, count, revert), Bytes(source.begin(), source.begin() + count))
            << c.what << ", cut at " << count << (revert ? ", revert" : "");
      }
    }
  }
}

}  // namespace
