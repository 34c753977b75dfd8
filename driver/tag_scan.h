#ifndef QUILLORN_DRIVER_TAG_SCAN_H
#define QUILLORN_DRIVER_TAG_SCAN_H

#include "driver/body_reader.h"

/// What the tags of a whole movie hold.
struct TagScan {
  bool avm1Code = false;  // code that stops running once the movie plays as AVM2
  bool abc = false;       // DoABC or DoABC2
  bool complete = false;  // the scan saw all there is: a "no" above is known
};

/// Sprites within sprites are followed this deep; a deeper one is passed
/// over whole, so that memory stays flat whatever a file nests.
const int kMaxSpriteDepth = 64;

/// Walks the tags of the body that `body` reads from its start, by their
/// headers, passing over every tag body that cannot hold AVM1 code and
/// reading of the others only what tells: DoAction and DoInitAction;
/// PlaceObject2 and PlaceObject3 with clip actions; DefineButton with a
/// non-empty action list; DefineButton2 with a non-zero action offset; the
/// tags inside DefineSprite too, where an End tag ends the sprite. The top
/// level ends at its End tag or where the body ends (a tag cut by the end of
/// the file is as far as it goes). The scan is incomplete only when the
/// body failed before that.
TagScan scanTags(CBodyReader& body);

#endif  // QUILLORN_DRIVER_TAG_SCAN_H
