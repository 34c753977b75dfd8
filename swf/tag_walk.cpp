/*
 * Steps from header to header; when bytes run out, cutEnd asks only for what the next decision
 * needs: one byte, then a short header, then the full one.
 */
#include "swf/tag_walk.h"

CTagWalk::CTagWalk(const unsigned char* body, uint64_t count)
    : body(body), count(count), first(count == 0 ? 4 : firstTagOffset(body[0])), position(first),
      ended(count == 0), wasCut(count == 0), cutEnd(count == 0 ? 1 : 0) {}

std::optional<Tag> CTagWalk::next() {
  if (ended) return std::nullopt;
  if (position + kShortTagHeaderSize > count) {
    ended = true;
    wasCut = true;
    cutEnd = position + kShortTagHeaderSize;
    return std::nullopt;
  }
  // Safe to read only after the check above, since the short header tells the full size.
  const uint32_t size = tagHeaderSize(body + position);
  if (position + size > count) {
    ended = true;
    wasCut = true;
    cutEnd = position + size;
    return std::nullopt;
  }
  const TagCodeAndLength decoded = decodeTagHeader(body + position);
  Tag tag;
  tag.code = decoded.code;
  tag.length = decoded.length;
  tag.position = position;
  tag.headerSize = size;
  if (tag.code == kEndTagCode) {
    ended = true;
    return std::nullopt;
  }
  // May lie past count; the next call then reports the cut.
  position = tag.end();
  return tag;
}
