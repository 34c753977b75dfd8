#include "driver/file_attributes.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
