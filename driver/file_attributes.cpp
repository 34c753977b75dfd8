#include "driver/file_attributes.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t readLittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// One tag header as read from the body. Positions are 64 bits, so that a
// crafted 32-bit tag length cannot wrap them.
struct TagHeader {
  uint32_t code;
  uint64_t headerSize;
  uint64_t length;
};

// Reads the header at `position`; false when it does not lie within `count`.
bool readTagHeader(const unsigned char* body, uint32_t count, uint64_t position, TagHeader& tag) {
  if (position + 2 > count) return false;
  const uint32_t codeAndLength = body[position] | body[position + 1] << 8;
  tag.code = codeAndLength >> 6;
  tag.length = codeAndLength & 0x3F;
  tag.headerSize = 2;
  if (tag.length == 0x3F) {
    // Long header: the real length follows as 32 bits.
    if (position + 6 > count) return false;
    tag.length = readLittleEndian32(body + position + 2);
    tag.headerSize = 6;
  }
  return true;
}

// A FileAttributes tag of length 0 has no flags byte: the byte after its
// header belongs to the next tag.
bool hasFlagsByte(const TagHeader& tag, uint64_t position, uint32_t count) {
  return tag.code == kFileAttributesTagCode && tag.length != 0 && position + tag.headerSize < count;
}

}  // namespace

uint32_t frameRectLength(const unsigned char* body, uint32_t count) {
  if (count == 0) return 0;
  // FrameSize is a RECT: 5 bits of Nbits, then four fields of Nbits bits,
  // padded to whole bytes.
  const uint32_t nbits = body[0] >> 3;
  return (5 + 4 * nbits + 7) / 8;
}

void editFileAttributes(unsigned char* body, uint32_t count, bool revert) {
  if (count == 0) return;
  uint64_t position = frameRectLength(body, count) + 4;
  TagHeader tag;
  while (readTagHeader(body, count, position, tag)) {
    if (tag.code == kFileAttributesTagCode) {
      if (hasFlagsByte(tag, position, count)) {
        unsigned char& flags = body[position + tag.headerSize];
        if (revert) {
          flags &= static_cast<unsigned char>(~kActionScript3Flag);
        } else {
          flags |= kActionScript3Flag;
        }
      }
      return;
    }
    position += tag.headerSize + tag.length;
  }
}

FirstTag inspectFirstTag(const unsigned char* body, uint32_t count, uint32_t rectLength) {
  const uint64_t first = uint64_t{rectLength} + 4;
  TagHeader tag;
  if (!readTagHeader(body, count, first, tag)) {
    // Only a long header can fail to fit once its first two bytes do.
    return first + 2 > count ? FirstTag::NoRoom : FirstTag::Other;
  }
  return hasFlagsByte(tag, first, count) ? FirstTag::FileAttributes : FirstTag::Other;
}

ChunkTail putFileAttributesFirst(unsigned char* body, uint32_t count, uint32_t rectLength) {
  ChunkTail tail;
  const uint64_t first = uint64_t{rectLength} + 4;
  if (first > count) return tail;

  TagHeader tag;
  if (readTagHeader(body, count, first, tag) && hasFlagsByte(tag, first, count)) {
    body[first + tag.headerSize] |= kActionScript3Flag;
    return tail;
  }

  // A later FileAttributes tag that lies wholly within the chunk moves first.
  uint64_t position = first;
  while (readTagHeader(body, count, position, tag)) {
    const uint64_t end = position + tag.headerSize + tag.length;
    if (hasFlagsByte(tag, position, count) && end <= count) {
      std::rotate(body + first, body + position, body + end);
      body[first + tag.headerSize] |= kActionScript3Flag;
      return tail;
    }
    position = end;
  }

  // None: insert the tag. The body grows by 6 bytes; the chunk keeps the
  // first `count` of them and the last 6 go into the tail.
  const uint32_t at = static_cast<uint32_t>(first);
  const uint32_t after = count - at;  // bytes that follow the insertion point
  if (after >= kInsertedTagSize) {
    std::memcpy(tail.bytes, body + count - kInsertedTagSize, kInsertedTagSize);
    std::memmove(body + at + kInsertedTagSize, body + at, after - kInsertedTagSize);
    std::memcpy(body + at, kInsertedFileAttributes, kInsertedTagSize);
  } else {
    const uint32_t inChunk = after;  // of the inserted bytes, these still fit
    std::memcpy(tail.bytes, kInsertedFileAttributes + inChunk, kInsertedTagSize - inChunk);
    std::memcpy(tail.bytes + kInsertedTagSize - inChunk, body + at, after);
    std::memcpy(body + at, kInsertedFileAttributes, inChunk);
  }
  tail.count = kInsertedTagSize;
  return tail;
}
