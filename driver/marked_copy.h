#ifndef QUILLORN_DRIVER_MARKED_COPY_H
#define QUILLORN_DRIVER_MARKED_COPY_H

#include <cstdint>

#include "platform/files.h"

/// Copies the finished movie `source` (`size` bytes) into the existing file
/// `target` so that a cut copy never passes for finished: the header goes
/// first with FileLength 0 and is flushed, then the rest, the length cut
/// to `size` and flushed, and the real FileLength last, flushed. @returns
/// false on any failure (also for less than a header); `target` is then
/// untouched, or reads FileLength 0 from the moment its header was written.
bool copyMarked(platform::FileHandle target, platform::FileHandle source, uint64_t size);

#endif  // QUILLORN_DRIVER_MARKED_COPY_H
