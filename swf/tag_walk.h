#ifndef QUILLORN_SWF_TAG_WALK_H
#define QUILLORN_SWF_TAG_WALK_H

#include <cstdint>

#include "swf/tag_header.h"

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

#endif  // QUILLORN_SWF_TAG_WALK_H
