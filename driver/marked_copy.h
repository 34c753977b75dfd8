#ifndef QUILLORN_DRIVER_MARKED_COPY_H
#define QUILLORN_DRIVER_MARKED_COPY_H

#include <cstdint>

#include "platform/files.h"
#include "platform/replace.h"

/// Puts the finished movie `source` (`size` bytes) into the existing file
/// `target`, whose bytes `current` reads, so that a cut copy never passes
/// for finished. Where the two have one length and differ only within one
/// 4 KiB block (a Version or flags edit), the differing bytes go in one
/// write and nothing is marked: a kill leaves the old file or the new one.
/// Nothing is written unless `stillPinned` says yes after the reading that
/// plans the writes (Changed) and, for a whole rewrite, `room` reserves the
/// room (Failed); each piece is then compared with what it held before it
/// is overwritten. Otherwise the header goes first with FileLength 0 and is flushed, the
/// length is cut to `size`, the rest follows and is flushed; then the file
/// is read back, and only if it holds exactly the result (another program
/// may have written meanwhile) does the real FileLength go in, flushed.
/// @returns Copied; Failed on a failed call (also for less than a header);
/// Changed when the file read back is not the result. Unless Copied,
/// `target` is untouched or reads FileLength 0.
platform::CopyOutcome copyMarked(platform::FileHandle target, platform::FileHandle current,
                                 platform::FileHandle source, uint64_t size,
                                 const platform::LastCheck& stillPinned, const platform::Reserve& room);

#endif  // QUILLORN_DRIVER_MARKED_COPY_H
