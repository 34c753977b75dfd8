#ifndef QUILLORN_SWF_FILE_ATTRIBUTES_H
#define QUILLORN_SWF_FILE_ATTRIBUTES_H

#include <cstdint>
#include <optional>
#include <vector>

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
bool hasFlagsByte(const Tag& tag, uint64_t count);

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
/// first FileAttributes tag with a flags byte, tag by tag up to the first
/// ShowFrame or End tag, the window's end or a header cut by it.
FirstWindow judgeFirstWindow(const unsigned char* body, uint32_t count);

/// Where /A looks for the movie's FileAttributes tag: the first one with a
/// flags byte in the first frame, before the first ShowFrame (or, in a
/// movie without one, before End), however far into the body that lies.
struct FirstFrameAttributes {
  enum class State {
    Found,     // `tag` is it, wholly within the bytes (its flags byte where it is first)
    None,      // the first frame has none (or the body ends inside it)
    NeedMore,  // undecided: `needed` bytes from the body's start must be in hand
  };
  State state = State::None;
  Tag tag{};
  uint64_t needed = 0;
};

/// Looks for that tag in the first `count` bytes of a body; `whole`: the
/// body ends there, so a tag or header cut by the end is none.
FirstFrameAttributes findFirstFrameAttributes(const unsigned char* body, uint64_t count, bool whole);

/// /A: makes a FileAttributes tag the first tag of the body, with the
/// ActionScript3 bit set, in `body`, the body's first bytes, which hold as
/// much as findFirstFrameAttributes needed (the whole body when `whole`).
/// When the first tag already is the movie's FileAttributes tag, its bit
/// is set. Otherwise that tag moves, bytes as they are, to the first-tag
/// position, ahead of the tags that stood before it; the bytes keep their
/// length. Without one, the 6 bytes of kInsertedFileAttributes are inserted
/// there and `body` grows by 6. Bytes with no room for a first tag (shorter
/// than the RECT, FrameRate and FrameCount) are left alone. Nothing else
/// changes: a FileAttributes tag of a later frame keeps its bit.
void putFileAttributesFirst(std::vector<unsigned char>& body, bool whole);

#endif  // QUILLORN_SWF_FILE_ATTRIBUTES_H
