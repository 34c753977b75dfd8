// /A: a FileAttributes tag first in the body, moved or inserted.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "swf/file_attributes.h"
#include "swf_bytes.h"

namespace {

using swfbytes::Bytes;
using swfbytes::concat;
using swfbytes::kEnd;
using swfbytes::kShowFrame;
using swfbytes::longHeader;
using swfbytes::shortHeader;

// Rate and count are little-endian: 0x1800 is 24.0 in 8.8 fixed point, and 0x0001 is one frame.
const Bytes kRateAndCount = {0x00, 0x18, 0x01, 0x00};
// The tag header is 0x1144 stored little-endian, 69 << 6 | 4; of the four bytes it announces, the
// first has just bit 0x08 set.
const Bytes kInserted = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};
const Bytes kBackground = concat({shortHeader(9, 3), {1, 2, 3}});

// A RECT is a 5-bit field width and four fields of that width, rounded up to whole bytes: nbits 15
// gives 65 bits, so 9 bytes, or 13 with rate and count. The width fits its 5 bits only up to 31.
Bytes frame(uint32_t nbits) {
  Bytes rect((5 + 4 * nbits + 7) / 8, 0);
  rect[0] = static_cast<unsigned char>(nbits << 3);
  return concat({rect, kRateAndCount});
}

Bytes fileAttributes(unsigned char flags) { return concat({shortHeader(69, 4), {flags, 0, 0, 0}}); }

// What the pass writes for a first chunk: the edited chunk, then the tail.
// The chunk sits in a block of exactly its size, so that the sanitizer build
// sees any access past it.
Bytes written(const Bytes& body, size_t count = SIZE_MAX) {
  // SIZE_MAX takes the whole body; a smaller count cuts it as the end of a window would.
  if (count == SIZE_MAX) count = body.size();
  Bytes chunk(body.begin(), body.begin() + count);
  const uint32_t n = static_cast<uint32_t>(count);
  editFileAttributes(chunk.data(), n, false);
  // The chunk cannot grow, so bytes that an insertion pushes past its end come back in the tail. A
  // move only reorders bytes within the chunk and leaves the tail empty.
  const ChunkTail tail = putFileAttributesFirst(chunk.data(), n);
  EXPECT_EQ(chunk.size(), count);
  chunk.insert(chunk.end(), tail.bytes, tail.bytes + tail.count);
  return chunk;
}

// 0x01 becomes 0x09: bit 0x08 is added and the bit already set stays.
TEST(FileAttributesFirst, AFirstTagGetsItsBitAndNothingMoves) {
  const Bytes body = concat({frame(15), fileAttributes(0x01), kShowFrame, kEnd});
  EXPECT_EQ(written(body), concat({frame(15), fileAttributes(0x09), kShowFrame, kEnd}));
}

TEST(FileAttributesFirst, ALaterTagMovesFirstWithItsBytesAsTheyAre) {
  // With the long header the tag is 10 bytes, not 6, and it moves in that form: the header is not
  // rewritten as a short one.
  const Bytes longFa = concat({longHeader(69, 4), {0x10, 0, 0, 0}});
  const Bytes longFaSet = concat({longHeader(69, 4), {0x18, 0, 0, 0}});
  const Bytes longTag = concat({longHeader(12, 70), Bytes(70, 0x96)});
  struct Case {
    const char* what;
    Bytes body;
    Bytes expected;
  };
  // The tags in front shift back by the length of the moved one: in the first case kBackground
  // goes from offset 13 to 19 and the FileAttributes tag from 18 to 13. A tag of length 0 has no
  // flags byte, so the search passes it and takes the next one.
  const Case cases[] = {
      {"second", concat({frame(15), kBackground, fileAttributes(0), kEnd}),
       concat({frame(15), fileAttributes(8), kBackground, kEnd})},
      {"third, behind a long header", concat({frame(15), kBackground, longTag, fileAttributes(0x41), kEnd}),
       concat({frame(15), fileAttributes(0x49), kBackground, longTag, kEnd})},
      {"long header of its own", concat({frame(0), kBackground, longFa, kEnd}),
       concat({frame(0), longFaSet, kBackground, kEnd})},
      {"past one of length 0", concat({frame(31), shortHeader(69, 0), fileAttributes(0), kEnd}),
       concat({frame(31), fileAttributes(8), shortHeader(69, 0), kEnd})},
      {"ending the chunk exactly", concat({frame(15), kBackground, fileAttributes(0)}),
       concat({frame(15), fileAttributes(8), kBackground})},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.body), c.expected) << c.what;
}

TEST(FileAttributesFirst, WithoutATagToMoveSixBytesAreInserted) {
  // A FileAttributes tag that the window cuts stays where it was, edited as
  // without /A, behind the inserted one.
  const Bytes cutTag = concat({frame(15), kBackground, fileAttributes(0), kEnd});
  // The chunk is 23 of 26 bytes, so it holds five of the six bytes of the tag at offset 18. Its
  // flags byte is inside and still becomes 8, but an incomplete tag cannot move. The result is 29
  // bytes, one short of cutSet.
  const Bytes cutSet = concat({frame(15), kInserted, kBackground, fileAttributes(8)});
  struct Case {
    const char* what;
    Bytes body;
    size_t count;
    Bytes expected;
  };
  // The insertion goes straight after the frame header, whatever follows: nothing at all, in which
  // case all six bytes land in the tail, or a complete tag 0x0040 and a lone byte too short for
  // another header.
  const Case cases[] = {
      {"no FileAttributes", concat({frame(15), kBackground, kShowFrame, kEnd}), SIZE_MAX,
       concat({frame(15), kInserted, kBackground, kShowFrame, kEnd})},
      {"only one of length 0", concat({frame(15), shortHeader(69, 0), kEnd}), SIZE_MAX,
       concat({frame(15), kInserted, shortHeader(69, 0), kEnd})},
      {"RECT of 1 byte", concat({frame(0), kBackground, kEnd}), SIZE_MAX,
       concat({frame(0), kInserted, kBackground, kEnd})},
      {"RECT of 17 bytes", concat({frame(31), kBackground, kEnd}), SIZE_MAX,
       concat({frame(31), kInserted, kBackground, kEnd})},
      {"no tag at all", frame(15), SIZE_MAX, concat({frame(15), kInserted})},
      {"3 bytes after the frame header", concat({frame(15), {0x40, 0x00, 0x07}}), SIZE_MAX,
       concat({frame(15), kInserted, {0x40, 0x00, 0x07}})},
      {"the tag is cut by the chunk's end", cutTag, cutTag.size() - 3,
       Bytes(cutSet.begin(), cutSet.begin() + (cutTag.size() - 3 + 6))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(c.body, c.count == SIZE_MAX ? c.body.size() : c.count), c.expected) << c.what;
  }
}

// Counts 0 to 12 all end inside the 13-byte frame header, so the place for a first tag is not in
// the chunk. At 13 the insertion starts, as the case "no tag at all" shows.
TEST(FileAttributesFirst, AChunkWithNoRoomForATagIsLeftAlone) {
  const Bytes body = frame(15);
  for (size_t count = 0; count < body.size(); ++count) {
    EXPECT_EQ(written(body, count), Bytes(body.begin(), body.begin() + count)) << count;
  }
}

TEST(FileAttributesFirst, AFullChunkKeepsItsLengthAndHandsOnItsLastSixBytes) {
  // 13 bytes of frame header, 6 of long tag header and 1005 of content make exactly 1024, so the
  // one tag ends with the chunk.
  Bytes body = concat({frame(15), longHeader(12, 1024 - 13 - 6)});
  // Each content byte is the low byte of its offset, so a wrong shift shows; the last six are 0xFA
  // to 0xFF.
  for (size_t i = body.size(); i < 1024; ++i) body.push_back(static_cast<unsigned char>(i));
  const Bytes out = written(body);
  ASSERT_EQ(out.size(), 1030u);
  // The inserted tag takes offsets 13 to 18, and the six bytes it displaced at the end follow from
  // offset 1024.
  EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 19), kInserted);
  EXPECT_EQ(Bytes(out.begin() + 1024, out.end()), Bytes(body.end() - 6, body.end()));
}

TEST(FirstTagInspection, TellsWhatAPlayerSeesFirst) {
  struct Case {
    const char* what;
    Bytes body;
    FirstTag expected;
  };
  // Only the first tag counts here, so a usable FileAttributes tag behind another one still gives
  // Other. Two bytes of header are enough for Other, even if the long length or the flags byte is
  // cut off; with fewer than two after the frame header, the answer is NoRoom.
  const Case cases[] = {
      {"FileAttributes first", concat({frame(15), fileAttributes(0)}), FirstTag::FileAttributes},
      {"long FileAttributes first", concat({frame(1), longHeader(69, 4), {0, 0, 0, 0}}),
       FirstTag::FileAttributes},
      {"FileAttributes second", concat({frame(15), kBackground, fileAttributes(0)}), FirstTag::Other},
      {"of length 0", concat({frame(15), shortHeader(69, 0), fileAttributes(0)}), FirstTag::Other},
      {"its flags byte cut off", concat({frame(15), shortHeader(69, 4)}), FirstTag::Other},
      {"a long header cut short", concat({frame(15), shortHeader(69, 0x3F), {4, 0}}), FirstTag::Other},
      {"a header cut in two", concat({frame(15), {0x44}}), FirstTag::NoRoom},
      {"no tag", frame(15), FirstTag::NoRoom},
      {"empty", {}, FirstTag::NoRoom},
  };
  for (const Case& c : cases) {
    const uint32_t n = static_cast<uint32_t>(c.body.size());
    EXPECT_EQ(inspectFirstTag(c.body.data(), n), c.expected) << c.what;
  }
}

}  // namespace
