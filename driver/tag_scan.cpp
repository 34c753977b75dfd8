#include "driver/tag_scan.h"

#include <algorithm>
#include <cstdint>

namespace {

const uint32_t kEnd = 0;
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

const uint64_t kNoLimit = UINT64_MAX;

// Reads exactly `count` bytes, none of them at or beyond `end`.
bool readWithin(CBodyReader& body, uint64_t end, unsigned char* bytes, uint32_t count) {
  if (body.position() > end || end - body.position() < count) return false;
  return body.read(bytes, count) == count;
}

void skipTo(CBodyReader& body, uint64_t target) {
  if (target > body.position()) body.skip(target - body.position());
}

// Where the tags begin: after FrameSize (a RECT as long as the first 5 bits
// of its first byte say), FrameRate and FrameCount.
uint64_t firstTagOffset(unsigned char first) { return (5 + 4 * (first >> 3) + 7) / 8 + 4; }

// The two bytes that open every tag header. @returns whether a long header's
// 32-bit length follows them.
bool decodeShortHeader(const unsigned char* bytes, uint32_t& code, uint64_t& length) {
  const uint32_t codeAndLength = bytes[0] | bytes[1] << 8;
  code = codeAndLength >> 6;
  length = codeAndLength & 0x3F;
  return length == 0x3F;
}

uint64_t decodeLongLength(const unsigned char* bytes) {
  return static_cast<uint64_t>(bytes[0]) | static_cast<uint64_t>(bytes[1]) << 8 |
         static_cast<uint64_t>(bytes[2]) << 16 | static_cast<uint64_t>(bytes[3]) << 24;
}

bool readTagHeader(CBodyReader& body, uint64_t end, uint32_t& code, uint64_t& length) {
  unsigned char bytes[4];
  if (!readWithin(body, end, bytes, 2)) return false;
  if (decodeShortHeader(bytes, code, length)) {
    // Long header: the real length follows as 32 bits.
    if (!readWithin(body, end, bytes, 4)) return false;
    length = decodeLongLength(bytes);
  }
  return true;
}

// The bits of a record, most significant first, from the bytes before `end`.
class CBitReader {
 public:
  CBitReader(CBodyReader& body, uint64_t end) : body(body), end(end) {}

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
  CBodyReader& body;
  uint64_t end;
  unsigned char current = 0;
  unsigned left = 0;
};

// Passes over a MATRIX: an optional scale, an optional rotation and the
// translation, each pair of fields as wide as the 5 bits before it says.
bool skipMatrix(CBodyReader& body, uint64_t end) {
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
bool buttonHasActions(CBodyReader& body, uint64_t end) {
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
bool button2HasActions(CBodyReader& body, uint64_t end) {
  unsigned char bytes[5];
  return readWithin(body, end, bytes, 5) && (bytes[3] | bytes[4]) != 0;
}

bool placesClipActions(CBodyReader& body, uint64_t end) {
  unsigned char flags = 0;
  return readWithin(body, end, &flags, 1) && (flags & kHasClipActions) != 0;
}

}  // namespace

TagScan scanTags(CBodyReader& body) {
  TagScan scan;
  // The tags follow FrameSize (a RECT as long as its first 5 bits say),
  // FrameRate and FrameCount.
  unsigned char first = 0;
  if (body.read(&first, 1) != 1) {
    scan.complete = !body.failed();
    return scan;
  }
  skipTo(body, firstTagOffset(first));

  uint64_t spriteEnds[kMaxSpriteDepth];
  int depth = 0;
  for (;;) {
    // Nothing further can change the answers.
    if (scan.avm1Code && scan.abc) {
      scan.complete = true;
      break;
    }
    const uint64_t limit = depth == 0 ? kNoLimit : spriteEnds[depth - 1];
    uint32_t code = 0;
    uint64_t length = 0;
    const bool header = readTagHeader(body, limit, code, length);
    if (!header || code == kEnd) {
      if (depth == 0) {
        scan.complete = header || !body.failed();
        break;
      }
      // A sprite ends at its End tag or its length, whichever comes first.
      skipTo(body, spriteEnds[--depth]);
      continue;
    }
    const uint64_t tagEnd = std::min(limit, body.position() + length);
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
        if (depth < kMaxSpriteDepth && readWithin(body, tagEnd, bytes, 4)) {
          spriteEnds[depth++] = tagEnd;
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
    const uint64_t limit = depth == 0 ? kNoLimit : spriteEnds[depth - 1];
    // A sprite ends at its End tag or where a header no longer fits in it.
    if (have == 0 && depth != 0 && (limit < 2 || next > limit - 2)) {
      next = spriteEnds[--depth];
      continue;
    }
    header[have++] = *bytes++;
    ++position;
    --count;
    if (have < 2) continue;
    uint32_t code = 0;
    uint64_t length = 0;
    const uint32_t size = decodeShortHeader(header, code, length) ? 6 : 2;
    if (depth != 0 && next + size > limit) {
      have = 0;
      next = spriteEnds[--depth];
      continue;
    }
    if (have < size) continue;
    if (size == 6) length = decodeLongLength(header + 2);
    have = 0;
    const uint64_t headerEnd = next + size;
    if (code == kEnd) {
      if (depth == 0) {
        ended = true;
      } else {
        next = spriteEnds[--depth];
      }
      continue;
    }
    const uint64_t tagEnd = std::min(limit, headerEnd + length);
    next = tagEnd;
    if (code == kDoAbc || code == kDoAbc2) {
      abc = true;
    } else if (code == kDefineSprite && depth < kMaxSpriteDepth && tagEnd - headerEnd >= 4) {
      // SpriteId and FrameCount, then the sprite's own tags.
      spriteEnds[depth++] = tagEnd;
      next = headerEnd + 4;
    }
  }
}
