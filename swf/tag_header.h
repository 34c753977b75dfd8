#ifndef QUILLORN_SWF_TAG_HEADER_H
#define QUILLORN_SWF_TAG_HEADER_H

#include <cstdint>

/// One tag header as it stands in the body. Positions are 64 bits, so that
/// a crafted 32-bit tag length cannot wrap them.
struct Tag {
  uint32_t code;
  uint64_t position;    // of the header, from the start of the body
  uint64_t headerSize;  // 2, or 6 for a long header
  uint64_t length;      // of the data after the header
  uint64_t end() const { return position + headerSize + length; }
};

const uint32_t kEndTagCode = 0;
/// ShowFrame ends a frame: the tags before the first one are the first frame.
const uint32_t kShowFrameTagCode = 1;
const uint32_t kShortTagHeaderSize = 2;
const uint32_t kLongTagHeaderSize = 6;

/// The size of the tag header that begins with `bytes` (its first two):
/// kLongTagHeaderSize where the 6-bit length says that the real length
/// follows as 32 bits.
uint32_t tagHeaderSize(const unsigned char* bytes);

/// What a tag header says: the tag's code, and the length of its data
/// after the header.
struct TagCodeAndLength {
  uint32_t code = 0;
  uint64_t length = 0;
};

/// Decodes the whole tag header at `bytes`, tagHeaderSize(bytes) of them.
TagCodeAndLength decodeTagHeader(const unsigned char* bytes);

/// Where the first tag begins in a body whose first byte is `first`: after
/// FrameSize, a RECT as long as its first 5 bits say, then FrameRate and
/// FrameCount, 4 bytes.
uint64_t firstTagOffset(unsigned char first);

/// Length in bytes of the FrameSize RECT that opens a body whose first byte
/// is `first`.
uint32_t frameRectLength(unsigned char first);

#endif  // QUILLORN_SWF_TAG_HEADER_H
