#include "swf/file_attributes.h"

#include <algorithm>
#include <cstring>

#include "swf/tag_walk.h"

bool hasFlagsByte(const Tag& tag, uint32_t count) {
  // Of length 0, the byte after its header belongs to the next tag.
  return tag.code == kFileAttributesTagCode && tag.length != 0 && tag.position + tag.headerSize < count;
}

void editFileAttributes(unsigned char* body, uint32_t count, bool revert) {
  CTagWalk walk(body, count);
  Tag tag;
  while (walk.next(tag)) {
    if (tag.code != kFileAttributesTagCode) continue;
    // Only the first one counts, even when it has no flags byte.
    if (!hasFlagsByte(tag, count)) return;
    unsigned char& flags = body[tag.position + tag.headerSize];
    if (revert) {
      flags &= static_cast<unsigned char>(~kActionScript3Flag);
    } else {
      flags |= kActionScript3Flag;
    }
    return;
  }
}

FirstTag inspectFirstTag(const unsigned char* body, uint32_t count) {
  CTagWalk walk(body, count);
  if (walk.firstPosition() + 2 > count) return FirstTag::NoRoom;
  // No tag from the walk: the End tag, or a long header cut short.
  Tag tag;
  if (!walk.next(tag)) return FirstTag::Other;
  return hasFlagsByte(tag, count) ? FirstTag::FileAttributes : FirstTag::Other;
}

bool playsAsAvm2(const unsigned char* body, uint32_t count) {
  CTagWalk walk(body, count);
  Tag tag;
  if (!walk.next(tag) || !hasFlagsByte(tag, count)) return false;
  return (body[tag.position + tag.headerSize] & kActionScript3Flag) != 0;
}

bool plainConversionWarns(const unsigned char* body, uint32_t count) {
  return inspectFirstTag(body, count) == FirstTag::Other;
}

FirstWindow judgeFirstWindow(const unsigned char* body, uint32_t count) {
  FirstWindow window;
  window.plainConversionWarns = plainConversionWarns(body, count);
  window.playsAsAvm2 = playsAsAvm2(body, count);
  CTagWalk walk(body, count);
  Tag tag;
  while (walk.next(tag)) {
    if (!hasFlagsByte(tag, count)) continue;
    window.place = tag.position == walk.firstPosition() ? FileAttributesPlace::First : FileAttributesPlace::Later;
    window.as3 = (body[tag.position + tag.headerSize] & kActionScript3Flag) != 0;
    break;
  }
  return window;
}

ChunkTail putFileAttributesFirst(unsigned char* body, uint32_t count) {
  ChunkTail tail;
  CTagWalk walk(body, count);
  const uint64_t first = walk.firstPosition();
  if (first > count) return tail;

  // The first FileAttributes tag with a flags byte that lies wholly within
  // the window: already first, it gets its bit; later, it moves first.
  Tag tag;
  while (walk.next(tag)) {
    if (!hasFlagsByte(tag, count)) continue;
    if (tag.position == first) {
      body[first + tag.headerSize] |= kActionScript3Flag;
      return tail;
    }
    if (tag.end() <= count) {
      std::rotate(body + first, body + tag.position, body + tag.end());
      body[first + tag.headerSize] |= kActionScript3Flag;
      return tail;
    }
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
