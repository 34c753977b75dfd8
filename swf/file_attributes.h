#ifndef QUILLORN_SWF_FILE_ATTRIBUTES_H
#define QUILLORN_SWF_FILE_ATTRIBUTES_H

#include <cstdint>
#include <optional>

#include "swf/tag_walk.h"

/// The ActionScript3 bit of the FileAttributes flags byte.
const unsigned char kActionScript3Flag = 0x08;
const uint32_t kFileAttributesTagCode = 69;

/// The tag that /A inserts when a movie has none to move: FileAttributes
/// (code 69, length 4) with the ActionScript3 flag.
const uint32_t kInsertedTagSize = 6;
const unsigned char kInsertedFileAttributes[kInsertedTagSize] = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};

// Each of these looks at the edit window alone, the first `count` bytes of
// the body, through the one walk of its tags (tag_walk.h): a tag after the
// End tag or beyond the window is none of the movie's.

/// Sets (or, when `revert`, clears) the ActionScript3 bit of the first
/// FileAttributes tag. Nothing changes when that tag has no flags byte
/// within the window.
void editFileAttributes(unsigned char* body, uint32_t count, bool revert);

/// What a player sees first in a body.
enum class FirstTag {
  NoRoom,          // the first tag's header does not lie within the bytes
  FileAttributes,  // a FileAttributes tag whose flags byte lies within them
  Other,           // anything else: another tag, or FileAttributes of length 0
};

/// Looks at the first tag.
FirstTag inspectFirstTag(const unsigned char* body, uint32_t count);

/// The player's rule: whether a player runs the movie whose body begins
/// with these bytes as AVM2. A player looks at the first tag alone,
/// whatever the header's Version says: it must be a FileAttributes tag with
/// a flags byte whose ActionScript3 bit is set.
bool playsAsAvm2(const unsigned char* body, uint32_t count);

/// Whether a conversion without /A warns that players keep the movie in
/// AVM1: its first tag is there but is no FileAttributes tag with a flags
/// byte. The one decision, for the conversion and for /L.
bool plainConversionWarns(const unsigned char* body, uint32_t count);

/// Whether `tag`, from a walk of `count` bytes, is a FileAttributes tag
/// whose flags byte lies within them (one of length 0 has none).
bool hasFlagsByte(const Tag& tag, uint32_t count);

/// Where the first window of the body holds a FileAttributes tag with a
/// flags byte.
enum class FileAttributesPlace { First, Later, None };

/// What the first window of a body says: the one place that judges it.
struct FirstWindow {
  FileAttributesPlace place = FileAttributesPlace::None;
  std::optional<bool> as3;             // the ActionScript3 bit of that tag
  bool plainConversionWarns = false;  // as the conversion without /A decides
  bool playsAsAvm2 = false;           // the player's rule, as /A decides
};

/// Judges the first window of a body, `count` bytes, as the conversion judges
/// its first chunk: the first tag as the conversion inspects it, and else the
/// first FileAttributes tag with a flags byte, tag by tag up to the End tag,
/// the window's end or a header cut by it.
FirstWindow judgeFirstWindow(const unsigned char* body, uint32_t count);

/// Bytes to write right after the edited first chunk.
struct ChunkTail {
  unsigned char bytes[kInsertedTagSize];
  uint32_t count = 0;
};

/// Makes a FileAttributes tag the first tag of the body, with the
/// ActionScript3 bit set, within the window (the chunk). When the
/// first tag already is one, its bit is set. Otherwise the first
/// FileAttributes tag with a flags byte that lies wholly within the chunk
/// moves, bytes as they are, to the first-tag position, ahead of the tags
/// that stood before it; the chunk keeps its length. Without one, the
/// 6 bytes of kInsertedFileAttributes are inserted there: the chunk keeps
/// its first `count` bytes of the longer body, and the returned tail holds
/// the 6 that no longer fit. A chunk with no room for a first tag (shorter
/// than the RECT, FrameRate and FrameCount) is left alone. Expects
/// editFileAttributes to have run on the chunk already.
ChunkTail putFileAttributesFirst(unsigned char* body, uint32_t count);

#endif  // QUILLORN_SWF_FILE_ATTRIBUTES_H
