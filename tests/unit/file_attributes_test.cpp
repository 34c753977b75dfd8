#include "driver/file_attributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "swf_bytes.h"

namespace {

using swfbytes::Bytes;

// A RECT with Nbits 15 takes 9 bytes: 0b01111'000 then 36 bytes of fields.
const Bytes kRect9 = {0b01111'000, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kRateAndCount = {0x00, 0x18, 0x01, 0x00};

using swfbytes::concat;
using swfbytes::longHeader;
using swfbytes::shortHeader;

const Bytes kFlags00 = {0x00, 0x00, 0x00, 0x00};

// The body with its one changed byte, or unchanged.
Bytes edited(Bytes body, bool revert, size_t count = SIZE_MAX) {
  editFileAttributes(body.data(), static_cast<uint32_t>(count == SIZE_MAX ? body.size() : count),
                     revert);
  return body;
}

Bytes withByte(Bytes body, size_t offset, unsigned char value) {
  body[offset] = value;
  return body;
}

TEST(FileAttributesEdit, SetsTheFlagOfAFirstTagAfterTheUsualRect) {
  const Bytes body = concat({kRect9, kRateAndCount, shortHeader(69, 4), kFlags00});
  EXPECT_EQ(edited(body, false), withByte(body, 15, 0x08));
}

TEST(FileAttributesEdit, RevertClearsOnlyTheActionScript3Bit) {
  const Bytes body = concat({kRect9, kRateAndCount, shortHeader(69, 4), {0x09, 0xFF, 0, 0}});
  EXPECT_EQ(edited(body, true), withByte(body, 15, 0x01));
}

TEST(FileAttributesEdit, AFlagAlreadySetStaysAsItIs) {
  const Bytes body = concat({kRect9, kRateAndCount, shortHeader(69, 4), {0x19, 0, 0, 0}});
  EXPECT_EQ(edited(body, false), body);
  const Bytes clear = concat({kRect9, kRateAndCount, shortHeader(69, 4), {0x11, 0, 0, 0}});
  EXPECT_EQ(edited(clear, true), clear);
}

TEST(FileAttributesEdit, StepsOverEarlierTags) {
  // A SetBackgroundColor (code 9, length 3: 0x43 0x02) comes first.
  const Bytes body = concat({kRect9, kRateAndCount, shortHeader(9, 3), {1, 2, 3},
                             shortHeader(69, 4), kFlags00});
  ASSERT_EQ(body[13], 0x43);
  ASSERT_EQ(body[14], 0x02);
  EXPECT_EQ(edited(body, false), withByte(body, 20, 0x08));
}

TEST(FileAttributesEdit, FindsTheFirstTagAfterAnyRectWidth) {
  // Every Nbits from 0 (1 byte) to 31 (17 bytes).
  for (uint32_t nbits = 0; nbits < 32; ++nbits) {
    const size_t rectBytes = (5 + 4 * nbits + 7) / 8;
    Bytes rect(rectBytes, 0);
    rect[0] = static_cast<unsigned char>(nbits << 3);
    const Bytes body = concat({rect, kRateAndCount, shortHeader(69, 4), kFlags00});
    EXPECT_EQ(edited(body, false), withByte(body, rectBytes + 6, 0x08)) << "Nbits " << nbits;
  }
}

TEST(FileAttributesEdit, LongHeadersAreFollowedByTheirRealLength) {
  // A long header of length 100 before FileAttributes: skipped by 6 + 100.
  const Bytes first = concat({kRect9, kRateAndCount, longHeader(12, 100), Bytes(100, 0x45),
                              shortHeader(69, 4), kFlags00});
  EXPECT_EQ(edited(first, false), withByte(first, 13 + 106 + 2, 0x08));

  // A long FileAttributes header: the flags byte follows the 6 header bytes,
  // never a byte of the length.
  const Bytes longFa = concat({kRect9, kRateAndCount, longHeader(69, 4), kFlags00});
  EXPECT_EQ(edited(longFa, false), withByte(longFa, 19, 0x08));
}

TEST(FileAttributesEdit, ChangesNothingOutsideTheChunk) {
  const Bytes body = concat({kRect9, kRateAndCount, shortHeader(69, 4), kFlags00});
  struct Case {
    const char* what;
    Bytes body;
    size_t count;
  };
  const Case cases[] = {
      {"empty chunk", body, 0},
      {"chunk ends inside the header", body, 14},
      {"chunk ends before the flags byte", body, 15},
      {"long header cut inside its length",
       concat({kRect9, kRateAndCount, longHeader(69, 4), kFlags00}), 17},
      {"long header cut before the flags byte",
       concat({kRect9, kRateAndCount, longHeader(69, 4), kFlags00}), 19},
      {"a length near 2^32 jumps past the chunk",
       concat({kRect9, kRateAndCount, longHeader(2, 0xFFFFFFFFu), shortHeader(69, 4), kFlags00}),
       SIZE_MAX},
      {"no FileAttributes at all",
       concat({kRect9, kRateAndCount, shortHeader(9, 3), {1, 2, 3}, shortHeader(1, 0)}), SIZE_MAX},
      {"FileAttributes of length 0 has no flags byte",
       concat({kRect9, kRateAndCount, shortHeader(69, 0), shortHeader(1, 0)}), SIZE_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edited(c.body, false, c.count), c.body) << c.what;
    EXPECT_EQ(edited(c.body, true, c.count), c.body) << c.what;
  }
}

TEST(FileAttributesEdit, OnlyTheFirstFileAttributesIsChanged) {
  const Bytes body = concat({kRect9, kRateAndCount, shortHeader(69, 4), kFlags00,
                             shortHeader(69, 4), kFlags00});
  EXPECT_EQ(edited(body, false), withByte(body, 15, 0x08));
}

// Crafted bodies cut at every length, each in a heap block of exactly that
// many bytes, so that the sanitizer build sees any read or write past the
// chunk the edit is given.

// A RECT of `nbits` with all fields 0, and FrameRate and FrameCount.
Bytes frame(uint32_t nbits) {
  Bytes rect((5 + 4 * nbits + 7) / 8, 0);
  rect[0] = static_cast<unsigned char>(nbits << 3);
  return concat({rect, kRateAndCount});
}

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

TEST(FileAttributesEdit, EveryCutOfACraftedBodyEditsOnlyItsFlagsByte) {
  const Case cases[] = {
      {"RECT of 31 bits", concat({frame(31), shortHeader(69, 4), kFlags00}), 17 + 4 + 2},
      {"RECT byte claiming 31 bits and nothing else", {0xF8}, kNoEdit},
      {"tag length 2^32 - 1 before FileAttributes",
       concat({frame(15), longHeader(2, 0xFFFFFFFFu), shortHeader(69, 4), kFlags00}), kNoEdit},
      // 13 + 6 + 0xFFFFFFFA is 13 again in 32 bits.
      {"tag length that wraps back to the same tag",
       concat({frame(15), longHeader(2, 0xFFFFFFFAu), shortHeader(69, 4), kFlags00}), kNoEdit},
      {"long headers in a row",
       concat({frame(15), longHeader(2, 0), longHeader(3, 1), {0x55}, longHeader(69, 4), kFlags00}),
       13 + 6 + 7 + 6},
      {"FileAttributes of length 0, then one with flags",
       concat({frame(15), shortHeader(69, 0), shortHeader(69, 4), kFlags00}), kNoEdit},
      {"a long header whose length points into the RECT",
       concat({frame(0), longHeader(2, 0xFFFFFFF5u), shortHeader(69, 4), kFlags00}), kNoEdit},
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
