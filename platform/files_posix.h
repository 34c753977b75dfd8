// What the POSIX halves of the platform layer share about files. Not for
// the driver.
#ifndef QUILLORN_PLATFORM_FILES_POSIX_H
#define QUILLORN_PLATFORM_FILES_POSIX_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace platform {

void fromStat(const struct stat& info, FileState& state);

/// The whole of `data` at `offset`, through short writes and EINTR.
bool writeAllAt(int fd, const char* data, size_t length, uint64_t offset);

/// Exactly `length` bytes at `offset`. @returns false on an error or an
/// early end.
bool readAllAt(int fd, char* data, size_t length, uint64_t offset);

bool flushToDisk(int fd);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FILES_POSIX_H
