#include "swf/tag_header.h"

#include "swf/little_endian.h"

namespace {

// A 6-bit length of all ones: the real length follows.
const uint32_t kLongLength = 0x3F;

}  // namespace

uint32_t tagHeaderSize(const unsigned char* bytes) {
  return (readLittleEndian16(bytes) & kLongLength) == kLongLength ? kLongTagHeaderSize : kShortTagHeaderSize;
}

TagCodeAndLength decodeTagHeader(const unsigned char* bytes) {
  const uint32_t codeAndLength = readLittleEndian16(bytes);
  TagCodeAndLength decoded;
  decoded.code = codeAndLength >> 6;
  decoded.length = codeAndLength & kLongLength;
  if (decoded.length == kLongLength) decoded.length = readLittleEndian32(bytes + 2);
  return decoded;
}

uint32_t frameRectLength(unsigned char first) {
  // A RECT: 5 bits of Nbits, then four fields of Nbits bits, padded to
  // whole bytes.
  const uint32_t nbits = first >> 3;
  return (5 + 4 * nbits + 7) / 8;
}

uint64_t firstTagOffset(unsigned char first) { return uint64_t{frameRectLength(first)} + 4; }
