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

// Four bytes close the frame header after the RECT, so the first tag of a body lies at the size of
// its RECT plus 4.
const Bytes kRateAndCount = {0x00, 0x18, 0x01, 0x00};
// The same bytes as fileAttributes(8), spelled out: code 69 and length 4 give 69 << 6 | 4 =
// 0x1144, stored low byte first, and then the four data bytes with only the 0x08 bit set.
const Bytes kInserted = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};
const Bytes kBackground = concat({shortHeader(9, 3), {1, 2, 3}});

// A frame header whose RECT has four fields of `nbits` bits after the 5 bits that hold `nbits`
// itself, rounded up to whole bytes. For 15 that is 65 bits, so 9 bytes, and the first tag lies at
// 13; 0 gives a RECT of 1 byte and 31, the most that 5 bits can hold, one of 17.
Bytes frame(uint32_t nbits) {
  Bytes rect((5 + 4 * nbits + 7) / 8, 0);
  rect[0] = static_cast<unsigned char>(nbits << 3);
  return concat({rect, kRateAndCount});
}

// Six bytes in all, a 2-byte header and 4 of data, with the flags in the first data byte.
Bytes fileAttributes(unsigned char flags) { return concat({shortHeader(69, 4), {flags, 0, 0, 0}}); }

// What /A writes for the first `count` bytes of a body (the whole body
// unless `count` is given, and then not the whole). The bytes sit in a block
// of exactly their size, so that the sanitizer build sees any access past it.
Bytes written(const Bytes& body, size_t count = SIZE_MAX) {
  // Only leaving `count` out marks the body as whole; a count equal to the body's size would still
  // pass for a chunk with more to come.
  const bool whole = count == SIZE_MAX;
  if (whole) count = body.size();
  Bytes bytes(body.begin(), body.begin() + count);
  putFileAttributesFirst(bytes, whole);
  return bytes;
}

// The 0x08 bit is added to the flags already there: 0x01 becomes 0x09, and the length stays the
// same.
TEST(FileAttributesFirst, AFirstTagGetsItsBitAndNothingMoves) {
  const Bytes body = concat({frame(15), fileAttributes(0x01), kShowFrame, kEnd});
  EXPECT_EQ(written(body), concat({frame(15), fileAttributes(0x09), kShowFrame, kEnd}));
}

// The tag moves with its own header, short or long, and the tags before it shift back by its full
// size: 6 bytes with a short header, 10 with a long one. Only the 0x08 bit of its flags changes,
// as 0x41 to 0x49. A tag of length 0 has no flags byte to set, so the search passes over it.
TEST(FileAttributesFirst, ALaterTagMovesFirstWithItsBytesAsTheyAre) {
  const Bytes longFa = concat({longHeader(69, 4), {0x10, 0, 0, 0}});
  const Bytes longFaSet = concat({longHeader(69, 4), {0x18, 0, 0, 0}});
  const Bytes longTag = concat({longHeader(12, 70), Bytes(70, 0x96)});
  struct Case {
    const char* what;
    Bytes body;
    Bytes expected;
  };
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
  // A FileAttributes tag that the body's end cuts is no tag to move: it
  // stays where it was, as it was, behind the inserted one.
  const Bytes cutTag = concat({frame(15), kBackground, fileAttributes(0)});
  // One byte short: the header at 18 promises 4 data bytes and only 3 are there.
  const Bytes cut(cutTag.begin(), cutTag.end() - 1);
  struct Case {
    const char* what;
    Bytes body;
    size_t count;
    Bytes expected;
  };
  // Each case here is passed as a whole body, so the search cannot ask for more and must settle
  // for inserting. The inserted tag goes straight after the frame header, whatever the size of the
  // RECT, even where no tag or only a stray byte follows.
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
      {"the tag is cut by the body's end", cut, SIZE_MAX,
       concat({frame(15), kInserted, Bytes(cut.begin() + 13, cut.end())})},
      {"a FileAttributes tag of the second frame stays as it is",
       concat({frame(15), kBackground, kShowFrame, fileAttributes(0), kEnd}), SIZE_MAX,
       concat({frame(15), kInserted, kBackground, kShowFrame, fileAttributes(0), kEnd})},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.body, c.count), c.expected) << c.what;
}

// Counts 0 to 12 all stop inside the 13-byte frame header and are passed as not whole, so there is
// no place yet for a first tag.
TEST(FileAttributesFirst, AChunkWithNoRoomForATagIsLeftAlone) {
  const Bytes body = frame(15);
  for (size_t count = 0; count < body.size(); ++count) {
    EXPECT_EQ(written(body, count), Bytes(body.begin(), body.begin() + count)) << count;
  }
}

// The first frame is searched however far it reaches: the pass reads on
// as long as the search asks for more.
TEST(FileAttributesFirst, TheSearchAsksForWhatItNeedsUpToTheFirstShowFrame) {
  using State = FirstFrameAttributes::State;
  const Bytes bigTag = concat({longHeader(12, 5000), Bytes(5000, 0x96)});
  const Bytes afterBig = concat({frame(15), bigTag, fileAttributes(0x01), kShowFrame, kEnd});
  // Position 5019: the 13-byte frame header, then the big tag's 6-byte long header and 5000 data
  // bytes.
  const uint64_t faAt = 13 + 6 + 5000;
  struct Case {
    const char* what;
    Bytes body;
    size_t count;
    bool whole;
    State state;
    uint64_t neededOrAt;  // NeedMore: bytes needed; Found: the tag's position
  };
  // The bytes needed are counted from the body's start, not from what is in hand. A later tag must
  // be there in full before it can move: with 5022 bytes its flags are in hand, yet 5025 are asked
  // for. A first tag stays in place, so 16 bytes, up to its flags, are enough. One byte tells the
  // RECT's size, so 5 bytes of frame(15) already ask for 15, the end of the first tag's header.
  const Case cases[] = {
      {"inside a big tag's data", afterBig, 1024, false, State::NeedMore, faAt + 2},
      {"the header in hand, its data not", afterBig, faAt + 3, false, State::NeedMore, faAt + 6},
      {"wholly in hand", afterBig, faAt + 6, false, State::Found, faAt},
      {"a first one needs its flags byte alone", concat({frame(15), fileAttributes(0), kEnd}), 16, false,
       State::Found, 13},
      {"a first ShowFrame ends the search", concat({frame(15), kShowFrame, fileAttributes(0)}), SIZE_MAX, false,
       State::None, 0},
      {"End ends it", concat({frame(15), kBackground, kEnd, fileAttributes(0)}), SIZE_MAX, false, State::None, 0},
      {"the body's end ends it", afterBig, 1024, true, State::None, 0},
      {"the RECT not yet in hand", frame(15), 5, false, State::NeedMore, 15},
      {"nothing yet", {}, 0, false, State::NeedMore, 1},
  };
  for (const Case& c : cases) {
    // Here SIZE_MAX means just all the bytes of the case; whether they are the whole body is told
    // apart by `whole`, unlike in written().
    const size_t count = c.count == SIZE_MAX ? c.body.size() : c.count;
    const FirstFrameAttributes found = findFirstFrameAttributes(c.body.data(), count, c.whole);
    EXPECT_EQ(found.state, c.state) << c.what;
    if (c.state == State::NeedMore) EXPECT_EQ(found.needed, c.neededOrAt) << c.what;
    if (c.state == State::Found) EXPECT_EQ(found.tag.position, c.neededOrAt) << c.what;
  }
  // And what it found moves first, past the 5,000-byte tag.
  EXPECT_EQ(written(afterBig), concat({frame(15), fileAttributes(0x09), bigTag, kShowFrame, kEnd}));
}

TEST(FirstTagInspection, TellsWhatAPlayerSeesFirst) {
  struct Case {
    const char* what;
    Bytes body;
    FirstTag expected;
  };
  // FileAttributes needs a complete header, a length above 0 and the flags byte in hand. Once the
  // 2 bytes of code and length are there, anything less counts as Other; with fewer than 2 bytes
  // after the frame header it is NoRoom. Only the first tag counts, so a good one behind a tag of
  // length 0 does not help.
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
