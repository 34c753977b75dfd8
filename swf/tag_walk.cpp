/*
 * Steps from one tag header to the next by each tag's length, without reading tag data; once ended
 * is set, next keeps returning false.
 */
#include "swf/tag_walk.h"

CTagWalk::CTagWalk(const unsigned char* body, uint32_t count)
    : body(body), count(count), first(count == 0 ? 4 : firstTagOffset(body[0])), position(first),
      ended(count == 0) {}

bool CTagWalk::next(Tag& tag) {
  if (ended || position + kShortTagHeaderSize > count) {
    ended = true;
    return false;
  }
  // The size is read from the short header, so a long one needs its own bounds check.
  const uint32_t size = tagHeaderSize(body + position);
  if (position + size > count) {
    ended = true;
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
