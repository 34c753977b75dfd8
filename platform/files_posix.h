// What the POSIX halves of the platform layer share about files. Not for
// the driver.
#ifndef QUILLORN_PLATFORM_FILES_POSIX_H
#define QUILLORN_PLATFORM_FILES_POSIX_H

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"

namespace platform {

void fromStat(const struct stat& info, FileState& state);

/// The descriptor that `file`'s name is relative to (AT_FDCWD where it has
/// no folder and its name is a path).
inline int folderOf(const FileInFolder& file) {
  return file.folder == kNoFile ? AT_FDCWD : static_cast<int>(file.folder);
}

/// Opens `file` with `flags`, never following its name in a folder as a
/// link (ELOOP). @returns the descriptor, or -1 with errno.
int openIn(const FileInFolder& file, int flags);

/// Whether `file`'s name (and the path the user gave, if any) still names
/// the file `pinned`: a name in a folder is never followed as a link.
bool namesPinned(const FileInFolder& file, const FileState& pinned);

/// The path of the file that `path` ends in once its last component's
/// symbolic links are followed, as the kernel follows them; the folders
/// before it are left for the kernel to resolve.
std::string followLinks(std::string path);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FILES_POSIX_H
