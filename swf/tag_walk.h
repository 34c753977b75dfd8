#ifndef QUILLORN_SWF_TAG_WALK_H
#define QUILLORN_SWF_TAG_WALK_H

#include <cstdint>
#include <optional>

#include "swf/tag_header.h"

/// The tags of the first `count` bytes of a body (the edit window, or the
/// first frame that /A reads), from the first one, right after FrameSize,
/// FrameRate and FrameCount, header by header. The walk ends at the End
/// tag, which ends the movie (what follows it is no tag of the movie), and
/// at a header that does not lie wholly within the bytes (cut() then says
/// where it begins); a tag's data may reach past them.
class CTagWalk {
 public:
  CTagWalk(const unsigned char* body, uint64_t count);
  /// Where the first tag's header begins (it may lie past the window).
  uint64_t firstPosition() const { return first; }
  /// The next tag; nothing once the walk has ended.
  std::optional<Tag> next();
  /// Once the walk has ended: whether it ended at a header that the bytes
  /// cut (or before the first one), rather than at the End tag. A header of
  /// `cutHeaderEnd()` bytes from the body's start would be in hand.
  bool cut() const { return wasCut; }
  uint64_t cutHeaderEnd() const { return cutEnd; }

 private:
  const unsigned char* body;
  uint64_t count;
  uint64_t first;
  uint64_t position;
  bool ended;
  bool wasCut = false;
  uint64_t cutEnd = 0;
};

#endif  // QUILLORN_SWF_TAG_WALK_H
