#include "driver/tag_walk.h"

namespace {

uint32_t readLittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

uint32_t frameRectLength(const unsigned char* body, uint32_t count) {
  if (count == 0) return 0;
  // FrameSize is a RECT: 5 bits of Nbits, then four fields of Nbits bits,
  // padded to whole bytes.
  const uint32_t nbits = body[0] >> 3;
  return (5 + 4 * nbits + 7) / 8;
}

CTagWalk::CTagWalk(const unsigned char* body, uint32_t count)
    : body(body), count(count), first(uint64_t{frameRectLength(body, count)} + 4), position(first),
      ended(count == 0) {}

bool CTagWalk::next(Tag& tag) {
  if (ended || position + 2 > count) {
    ended = true;
    return false;
  }
  const uint32_t codeAndLength = body[position] | body[position + 1] << 8;
  tag.code = codeAndLength >> 6;
  tag.position = position;
  tag.length = codeAndLength & 0x3F;
  tag.headerSize = 2;
  if (tag.length == 0x3F) {
    // Long header: the real length follows as 32 bits.
    if (position + 6 > count) {
      ended = true;
      return false;
    }
    tag.length = readLittleEndian32(body + position + 2);
    tag.headerSize = 6;
  }
  if (tag.code == kEndTagCode) {
    ended = true;
    return false;
  }
  position = tag.end();
  return true;
}
