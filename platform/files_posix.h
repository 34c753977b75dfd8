// What the POSIX halves of the platform layer share about files. Not for
// the driver.
#ifndef QUILLORN_PLATFORM_FILES_POSIX_H
#define QUILLORN_PLATFORM_FILES_POSIX_H

#include <sys/stat.h>

#include "platform/files.h"

namespace platform {

void fromStat(const struct stat& info, FileState& state);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FILES_POSIX_H
