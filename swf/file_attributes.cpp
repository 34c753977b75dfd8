#include "swf/file_attributes.h"

#include <algorithm>
#include <cstring>

#include "swf/tag_walk.h"

bool hasFlagsByte(const Tag& tag, uint64_t count) {
  // Of length 0, the byte after its header belongs to the next tag.
  return tag.code == kFileAttributesTagCode && tag.length != 0 && tag.position + tag.headerSize < count;
}

void editFileAttributes(unsigned char* body, uint32_t count, bool revert) {
  CTagWalk walk(body, count);
  for (std::optional<Tag> next = walk.next(); next; next = walk.next()) {
    const Tag& tag = *next;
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
  const std::optional<Tag> tag = walk.next();
  if (!tag) return FirstTag::Other;
  return hasFlagsByte(*tag, count) ? FirstTag::FileAttributes : FirstTag::Other;
}

bool playsAsAvm2(const unsigned char* body, uint32_t count) {
  CTagWalk walk(body, count);
  const std::optional<Tag> tag = walk.next();
  if (!tag || !hasFlagsByte(*tag, count)) return false;
  return (body[tag->position + tag->headerSize] & kActionScript3Flag) != 0;
}

bool plainConversionWarns(const unsigned char* body, uint32_t count) {
  return inspectFirstTag(body, count) == FirstTag::Other;
}

FirstWindow judgeFirstWindow(const unsigned char* body, uint32_t count) {
  FirstWindow window;
  window.plainConversionWarns = plainConversionWarns(body, count);
  window.playsAsAvm2 = playsAsAvm2(body, count);
  CTagWalk walk(body, count);
  for (std::optional<Tag> next = walk.next(); next; next = walk.next()) {
    const Tag& tag = *next;
    if (tag.code == kShowFrameTagCode) break;
    if (!hasFlagsByte(tag, count)) continue;
    window.place = tag.position == walk.firstPosition() ? FileAttributesPlace::First : FileAttributesPlace::Later;
    window.as3 = (body[tag.position + tag.headerSize] & kActionScript3Flag) != 0;
    break;
  }
  return window;
}

FirstFrameAttributes findFirstFrameAttributes(const unsigned char* body, uint64_t count, bool whole) {
  FirstFrameAttributes found;
  CTagWalk walk(body, count);
  for (std::optional<Tag> next = walk.next(); next; next = walk.next()) {
    const Tag& tag = *next;
    if (tag.code == kShowFrameTagCode) return found;
    // Of length 0 it has no flags byte, and the search goes on past it.
    if (tag.code != kFileAttributesTagCode || tag.length == 0) continue;
    // A first one stays where it is: its flags byte is all that is needed.
    const bool first = tag.position == walk.firstPosition() && hasFlagsByte(tag, count);
    if (first || tag.end() <= count) {
      found.state = FirstFrameAttributes::State::Found;
      found.tag = tag;
    } else if (!whole) {
      found.state = FirstFrameAttributes::State::NeedMore;
      found.needed = tag.end();
    }
    return found;
  }
  if (walk.cut() && !whole) {
    found.state = FirstFrameAttributes::State::NeedMore;
    found.needed = walk.cutHeaderEnd();
  }
  return found;
}

void putFileAttributesFirst(std::vector<unsigned char>& body, bool whole) {
  const uint64_t count = body.size();
  if (count == 0) return;
  const uint64_t first = firstTagOffset(body[0]);
  if (first > count) return;
  const FirstFrameAttributes found = findFirstFrameAttributes(body.data(), count, whole);
  if (found.state == FirstFrameAttributes::State::Found) {
    const Tag& tag = found.tag;
    // Already first, it gets its bit; later, it moves first.
    if (tag.position != first) std::rotate(body.begin() + first, body.begin() + tag.position, body.begin() + tag.end());
    body[first + tag.headerSize] |= kActionScript3Flag;
    return;
  }
  body.insert(body.begin() + first, kInsertedFileAttributes, kInsertedFileAttributes + kInsertedTagSize);
}
