#include "swf/tag_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "swf/file_attributes.h"
#include "swf/tag_header.h"

namespace {

const uint32_t kDefineButton = 7;
const uint32_t kDoAction = 12;
const uint32_t kPlaceObject2 = 26;
const uint32_t kDefineButton2 = 34;
const uint32_t kDefineSprite = 39;
const uint32_t kDoInitAction = 59;
const uint32_t kPlaceObject3 = 70;
const uint32_t kDoAbc = 72;
const uint32_t kDoAbc2 = 82;

// PlaceFlagHasClipActions, the top bit of the first flags byte of both
// PlaceObject2 and PlaceObject3.
const unsigned char kHasClipActions = 0x80;

// Reads exactly `count` bytes, none of them at or beyond `end`.
bool readWithin(CBodyCursor& body, uint64_t end, unsigned char* bytes, uint32_t count) {
  if (body.position() > end || end - body.position() < count) return false;
  return body.read(bytes, count) == count;
}

void skipTo(CBodyCursor& body, uint64_t target) {
  if (target > body.position()) body.skip(target - body.position());
}

std::optional<TagCodeAndLength> readTagHeader(CBodyCursor& body, uint64_t end) {
  unsigned char bytes[kLongTagHeaderSize];
  if (!readWithin(body, end, bytes, kShortTagHeaderSize)) return std::nullopt;
  const uint32_t size = tagHeaderSize(bytes);
  if (size > kShortTagHeaderSize && !readWithin(body, end, bytes + kShortTagHeaderSize, size - kShortTagHeaderSize)) {
    return std::nullopt;
  }
  return decodeTagHeader(bytes);
}

// The bits of a record, most significant first, from the bytes before `end`.
class CBitReader {
 public:
  CBitReader(CBodyCursor& body, uint64_t end) : body(body), end(end) {}

  bool bits(unsigned count, uint32_t& value) {
    value = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (left == 0) {
        if (!readWithin(body, end, &current, 1)) return false;
        left = 8;
      }
      --left;
      value = value << 1 | ((current >> left) & 1u);
    }
    return true;
  }

 private:
  CBodyCursor& body;
  uint64_t end;
  unsigned char current = 0;
  unsigned left = 0;
};

// Passes over a MATRIX: an optional scale, an optional rotation and the
// translation, each pair of fields as wide as the 5 bits before it says.
bool skipMatrix(CBodyCursor& body, uint64_t end) {
  CBitReader bits(body, end);
  uint32_t has = 0;
  uint32_t width = 0;
  uint32_t field = 0;
  for (int pair = 0; pair < 3; ++pair) {
    // The translation has no flag of its own.
    if (pair < 2) {
      if (!bits.bits(1, has)) return false;
      if (has == 0) continue;
    }
    if (!bits.bits(5, width) || !bits.bits(width, field) || !bits.bits(width, field)) return false;
  }
  return true;
}

// DefineButton: ButtonId, the button records up to a 0 byte, then the
// actions, which are empty when they begin with ActionEndFlag.
bool buttonHasActions(CBodyCursor& body, uint64_t end) {
  unsigned char bytes[4];
  if (!readWithin(body, end, bytes, 2)) return false;
  for (;;) {
    unsigned char flags = 0;
    if (!readWithin(body, end, &flags, 1)) return false;
    if (flags == 0) break;
    // CharacterId and PlaceDepth, then PlaceMatrix.
    if (!readWithin(body, end, bytes, 4) || !skipMatrix(body, end)) return false;
  }
  unsigned char action = 0;
  return readWithin(body, end, &action, 1) && action != 0;
}

// DefineButton2: ButtonId, a flags byte, then ActionOffset, 0 for none.
bool button2HasActions(CBodyCursor& body, uint64_t end) {
  unsigned char bytes[5];
  return readWithin(body, end, bytes, 5) && (bytes[3] | bytes[4]) != 0;
}

bool placesClipActions(CBodyCursor& body, uint64_t end) {
  unsigned char flags = 0;
  return readWithin(body, end, &flags, 1) && (flags & kHasClipActions) != 0;
}

}  // namespace

TagScan scanTags(CBodyCursor& body) {
  TagScan scan;
  unsigned char first = 0;
  if (body.read(&first, 1) != 1) {
    scan.complete = body.status().ok();
    return scan;
  }
  skipTo(body, firstTagOffset(first));

  CSpriteNesting sprites;
  bool firstFrame = true;  // at the top level, before the first ShowFrame
  for (;;) {
    // Nothing further can change the answers.
    if (scan.avm1Code && scan.abc && !firstFrame) {
      scan.complete = true;
      break;
    }
    const uint64_t limit = sprites.limit();
    const uint64_t headerAt = body.position();
    const std::optional<TagCodeAndLength> read = readTagHeader(body, limit);
    const bool header = read.has_value();
    const uint32_t code = header ? read->code : 0;
    const uint64_t length = header ? read->length : 0;
    if (!header || code == kEndTagCode) {
      if (!sprites.inside()) {
        scan.complete = header || body.status().ok();
        break;
      }
      skipTo(body, sprites.leave());
      continue;
    }
    const uint64_t tagEnd = std::min(limit, body.position() + length);
    if (firstFrame && !sprites.inside()) {
      if (code == kShowFrameTagCode) firstFrame = false;
      // The first one with a flags byte ends the search: it is the
      // movie's where the body holds it whole, as /A needs to move it.
      unsigned char flags = 0;
      if (code == kFileAttributesTagCode && length != 0) {
        firstFrame = false;
        const bool read = readWithin(body, tagEnd, &flags, 1);
        skipTo(body, tagEnd);
        if (read && body.position() == tagEnd) {
          scan.firstFrameAttributes = true;
          scan.attributesAt = headerAt;
          scan.attributesAs3 = (flags & kActionScript3Flag) != 0;
        }
        continue;
      }
    }
    switch (code) {
      case kDoAction:
      case kDoInitAction:
        scan.avm1Code = true;
        break;
      case kPlaceObject2:
      case kPlaceObject3:
        if (placesClipActions(body, tagEnd)) scan.avm1Code = true;
        break;
      case kDefineButton:
        if (buttonHasActions(body, tagEnd)) scan.avm1Code = true;
        break;
      case kDefineButton2:
        if (button2HasActions(body, tagEnd)) scan.avm1Code = true;
        break;
      case kDoAbc:
      case kDoAbc2:
        scan.abc = true;
        break;
      case kDefineSprite: {
        // SpriteId and FrameCount, then the sprite's own tags.
        unsigned char bytes[4];
        if (sprites.hasRoom() && readWithin(body, tagEnd, bytes, 4)) {
          sprites.enter(tagEnd);
          continue;
        }
        break;
      }
      default:
        break;
    }
    skipTo(body, tagEnd);
  }
  return scan;
}

void CAbcWatch::take(const unsigned char* bytes, uint64_t count) {
  while (count != 0 && !done()) {
    if (!started) {
      next = firstTagOffset(bytes[0]);
      started = true;
    }
    if (position < next) {
      // Within FrameSize and its fields, or a tag body: passed over.
      const uint64_t over = std::min(count, next - position);
      position += over;
      bytes += over;
      count -= over;
      continue;
    }
    const uint64_t limit = sprites.limit();
    // A sprite ends at its End tag or where a header no longer fits in it.
    if (have == 0 && sprites.inside() && (limit < kShortTagHeaderSize || next > limit - kShortTagHeaderSize)) {
      next = sprites.leave();
      continue;
    }
    header[have++] = *bytes++;
    ++position;
    --count;
    if (have < kShortTagHeaderSize) continue;
    const uint32_t size = tagHeaderSize(header);
    if (sprites.inside() && next + size > limit) {
      have = 0;
      next = sprites.leave();
      continue;
    }
    if (have < size) continue;
    const TagCodeAndLength decoded = decodeTagHeader(header);
    const uint32_t code = decoded.code;
    const uint64_t length = decoded.length;
    have = 0;
    const uint64_t headerEnd = next + size;
    if (code == kEndTagCode) {
      if (!sprites.inside()) {
        ended = true;
      } else {
        next = sprites.leave();
      }
      continue;
    }
    const uint64_t tagEnd = std::min(limit, headerEnd + length);
    next = tagEnd;
    if (code == kDoAbc || code == kDoAbc2) {
      abc = true;
    } else if (code == kDefineSprite && tagEnd - headerEnd >= 4 && sprites.enter(tagEnd)) {
      // SpriteId and FrameCount, then the sprite's own tags.
      next = headerEnd + 4;
    }
  }
}
