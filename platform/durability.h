// Many new files made durable together: one barrier for a group of them
// in place of one flush each.
#ifndef QUILLORN_PLATFORM_DURABILITY_H
#define QUILLORN_PLATFORM_DURABILITY_H

#include <cstddef>
#include <vector>

#include "platform/files.h"

namespace platform {

/// How many files a run may keep open, a few descriptors each, while they
/// wait for their group's barrier: the soft limit of open descriptors is
/// first raised to the hard one (once). 0 where files are not kept open
/// together: Windows converts one file at a time.
size_t filesKeptOpenAtOnce();

/// Makes every file of `files` durable, together: one syncfs per file
/// system they lie on (which flushes every file there, the inputs beside
/// them too), and, where that fails, an fsync of each file of that file
/// system. @returns for each file, in order, 0 once it is durable, or the
/// system's error of its flush. Windows: FlushFileBuffers of each.
std::vector<int> flushTogether(const std::vector<FileHandle>& files);

/// Makes the names in the folder `folder` durable (POSIX: an fsync of the
/// folder, opened anew for reading; a drop box that cannot be opened so is
/// left). Windows: nothing, as the replacement flushed its own.
void flushFolder(FileHandle folder);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_DURABILITY_H
