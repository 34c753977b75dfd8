#ifndef QUILLORN_DRIVER_TAG_WALK_H
#define QUILLORN_DRIVER_TAG_WALK_H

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

/// Length in bytes of the FrameSize RECT that opens a body of `count`
/// bytes (0 when the body is empty). The first tag follows it after
/// FrameRate and FrameCount, 4 bytes later.
uint32_t frameRectLength(const unsigned char* body, uint32_t count);

/// The tags of the first `count` bytes of a body (the edit window), from the
/// first one, right after FrameSize, FrameRate and FrameCount, header by
/// header. The walk ends at the End tag, which ends the movie (what follows
/// it is no tag of the movie), and at a header that does not lie wholly
/// within the window; a tag's data may reach past the window.
class CTagWalk {
 public:
  CTagWalk(const unsigned char* body, uint32_t count);
  /// Where the first tag's header begins (it may lie past the window).
  uint64_t firstPosition() const { return first; }
  /// @returns true and the next tag in `tag`; false once the walk has ended.
  bool next(Tag& tag);

 private:
  const unsigned char* body;
  uint32_t count;
  uint64_t first;
  uint64_t position;
  bool ended;
};

#endif  // QUILLORN_DRIVER_TAG_WALK_H
