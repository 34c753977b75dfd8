#include "swf/tag_walk.h"

CTagWalk::CTagWalk(const unsigned char* body, uint64_t count)
    : body(body), count(count), first(count == 0 ? 4 : firstTagOffset(body[0])), position(first),
      ended(count == 0), wasCut(count == 0), cutEnd(count == 0 ? 1 : 0) {}

bool CTagWalk::next(Tag& tag) {
  if (ended) return false;
  if (position + kShortTagHeaderSize > count) {
    ended = true;
    wasCut = true;
    cutEnd = position + kShortTagHeaderSize;
    return false;
  }
  const uint32_t size = tagHeaderSize(body + position);
  if (position + size > count) {
    ended = true;
    wasCut = true;
    cutEnd = position + size;
    return false;
  }
  decodeTagHeader(body + position, tag.code, tag.length);
  tag.position = position;
  tag.headerSize = size;
  if (tag.code == kEndTagCode) {
    ended = true;
    return false;
  }
  position = tag.end();
  return true;
}
