#ifndef QUILLORN_SWF_TAG_SCAN_H
#define QUILLORN_SWF_TAG_SCAN_H

#include "swf/body_reader.h"

/// What the tags of a whole movie hold.
struct TagScan {
  bool avm1Code = false;  // code that stops running once the movie plays as AVM2
  bool abc = false;       // DoABC or DoABC2
  bool complete = false;  // the scan saw all there is: a "no" above is known
  // The movie's FileAttributes tag as /A finds it: the first one with a
  // flags byte in the first frame (before the first ShowFrame or End),
  // whole within the body.
  bool firstFrameAttributes = false;
  uint64_t attributesAt = 0;  // where its header begins
  bool attributesAs3 = false;  // its ActionScript3 bit
};

/// Sprites within sprites are followed this deep; a deeper one is passed
/// over whole, so that memory stays flat whatever a file nests.
const int kMaxSpriteDepth = 64;

/// The sprites a walk of the whole movie is inside, innermost last: each
/// ends at its End tag or at the end of its own length, whichever comes
/// first. The one nesting that scanTags and CAbcWatch follow.
class CSpriteNesting {
 public:
  /// Whether the walk is inside a sprite.
  bool inside() const { return depth != 0; }
  /// Where the innermost sprite ends; at the top level, nowhere.
  uint64_t limit() const { return depth == 0 ? UINT64_MAX : ends[depth - 1]; }
  /// Enters a sprite whose tags end at `end`. @returns false, entering
  /// none, when the walk is kMaxSpriteDepth deep already.
  bool enter(uint64_t end) {
    if (depth == kMaxSpriteDepth) return false;
    ends[depth++] = end;
    return true;
  }
  /// Leaves the innermost sprite. @returns where it ends.
  uint64_t leave() { return ends[--depth]; }
  /// Whether one more sprite can be entered.
  bool hasRoom() const { return depth < kMaxSpriteDepth; }

 private:
  uint64_t ends[kMaxSpriteDepth] = {};
  int depth = 0;
};

/// Walks the tags of the body that `body` reads from its start, by their
/// headers, passing over every tag body that cannot hold AVM1 code and
/// reading of the others only what tells: DoAction and DoInitAction;
/// PlaceObject2 and PlaceObject3 with clip actions; DefineButton with a
/// non-empty action list; DefineButton2 with a non-zero action offset; the
/// tags inside DefineSprite too, where an End tag ends the sprite. The top
/// level ends at its End tag or where the body ends (a tag cut by the end of
/// the file is as far as it goes). The scan is incomplete only when the
/// body failed before that. It also finds the first frame's FileAttributes
/// tag, reading its flags byte.
TagScan scanTags(CBodyCursor& body);

/// Follows the tags of a body handed over in order, piece by piece, as a
/// pass streams it past: by their headers alone, the way scanTags walks
/// them (sprites included, to the same depth), it finds whether the movie
/// holds DoABC or DoABC2.
class CAbcWatch {
 public:
  /// The next `count` bytes of the body.
  void take(const unsigned char* bytes, uint64_t count);
  /// Whether a DoABC or DoABC2 tag has gone past.
  bool found() const { return abc; }
  /// Whether nothing further can change found(): one went past, or the
  /// movie's End tag did.
  bool done() const { return abc || ended; }

 private:
  uint64_t position = 0;  // body offset of the next byte taken
  uint64_t next = 0;      // where the next tag header begins, once started
  bool started = false;
  bool ended = false;
  bool abc = false;
  unsigned char header[6] = {};
  uint32_t have = 0;  // bytes of the header at `next` taken so far
  CSpriteNesting sprites;
};

#endif  // QUILLORN_SWF_TAG_SCAN_H
