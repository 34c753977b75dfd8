// The flags edit: one table of bodies, each cut at every length in a heap
// block of exactly that many bytes (so that the sanitizer build sees any
// access past the window it is given), in both modes.
#include "swf/file_attributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "swf_bytes.h"

namespace {

using swfbytes::Bytes;
using swfbytes::concat;
using swfbytes::longHeader;
using swfbytes::shortHeader;

const Bytes kRateAndCount = {0x00, 0x18, 0x01, 0x00};
const Bytes kFlags00 = {0x00, 0x00, 0x00, 0x00};
const Bytes kFileAttributes = concat({shortHeader(69, 4), kFlags00});

// A RECT of `nbits` with all fields 0, and FrameRate and FrameCount.
Bytes frame(uint32_t nbits) {
  Bytes rect((5 + 4 * nbits + 7) / 8, 0);
  rect[0] = static_cast<unsigned char>(nbits << 3);
  return concat({rect, kRateAndCount});
}

const size_t kNoEdit = SIZE_MAX;

// The window the pass hands over, in a block of exactly `count` bytes.
Bytes editExactly(const Bytes& body, size_t count, bool revert) {
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[count == 0 ? 1 : count]);
  if (count != 0) std::memcpy(chunk.get(), body.data(), count);
  editFileAttributes(chunk.get(), static_cast<uint32_t>(count), revert);
  return Bytes(chunk.get(), chunk.get() + count);
}

TEST(FileAttributesEdit, OnlyTheFlagsByteOfTheFirstFileAttributesChanges) {
  struct Case {
    const char* what;
    Bytes body;    // with the ActionScript3 bit clear
    size_t flags;  // the byte that the whole body has edited, or kNoEdit
  };
  const Case cases[] = {
      {"first tag after a RECT of 9 bytes", concat({frame(15), kFileAttributes}), 15},
      {"other flags and bytes stay", concat({frame(15), shortHeader(69, 4), {0x01, 0xFF, 0, 0}}), 15},
      // A SetBackgroundColor (code 9, length 3: 0x43 0x02) comes first.
      {"behind an earlier tag", concat({frame(15), shortHeader(9, 3), {1, 2, 3}, kFileAttributes}), 20},
      {"RECT of 1 byte", concat({frame(0), kFileAttributes}), 7},
      {"RECT of 17 bytes", concat({frame(31), kFileAttributes}), 23},
      {"behind a long header, skipped by its real length",
       concat({frame(15), longHeader(12, 100), Bytes(100, 0x45), kFileAttributes}), 13 + 106 + 2},
      // The flags byte follows the 6 header bytes, never a byte of the length.
      {"a long FileAttributes header", concat({frame(15), longHeader(69, 4), kFlags00}), 19},
      {"long headers in a row",
       concat({frame(15), longHeader(2, 0), longHeader(3, 1), {0x55}, longHeader(69, 4), kFlags00}), 13 + 6 + 7 + 6},
      {"only the first of two", concat({frame(15), kFileAttributes, kFileAttributes}), 15},
      {"no FileAttributes at all", concat({frame(15), shortHeader(9, 3), {1, 2, 3}, shortHeader(1, 0)}), kNoEdit},
      {"FileAttributes of length 0 has no flags byte, and counts as the first",
       concat({frame(15), shortHeader(69, 0), kFileAttributes}), kNoEdit},
      {"a RECT byte claiming 31 bits and nothing else", {0xF8}, kNoEdit},
      {"a length near 2^32 jumps past the window",
       concat({frame(15), longHeader(2, 0xFFFFFFFFu), kFileAttributes}), kNoEdit},
      // 13 + 6 + 0xFFFFFFFA is 13 again in 32 bits.
      {"a length that wraps back to the same tag",
       concat({frame(15), longHeader(2, 0xFFFFFFFAu), kFileAttributes}), kNoEdit},
      {"a long header whose length points into the RECT",
       concat({frame(0), longHeader(2, 0xFFFFFFF5u), kFileAttributes}), kNoEdit},
      {"after the End tag", concat({frame(15), shortHeader(1, 0), shortHeader(0, 0), kFileAttributes}), kNoEdit},
  };
  for (const Case& c : cases) {
    // The body with the flag set: what revert starts from and conversion makes.
    Bytes set = c.body;
    if (c.flags != kNoEdit) set[c.flags] |= 0x08;
    for (size_t count = 0; count <= c.body.size(); ++count) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(count));
      // A cut keeps the edit only when the flags byte lies inside it.
      const bool edits = c.flags != kNoEdit && c.flags < count;
      const Bytes clearCut(c.body.begin(), c.body.begin() + count);
      const Bytes setCut(set.begin(), set.begin() + count);
      EXPECT_EQ(editExactly(c.body, count, false), edits ? setCut : clearCut);
      EXPECT_EQ(editExactly(set, count, true), edits ? clearCut : setCut);
      // A bit already as the mode wants it stays.
      EXPECT_EQ(editExactly(set, count, false), setCut);
      EXPECT_EQ(editExactly(c.body, count, true), clearCut);
    }
  }
}

}  // namespace
