// The temporary file that /O writes its result into where no file beside
// the input can take its place.
#ifndef QUILLORN_PLATFORM_TEMP_FILES_H
#define QUILLORN_PLATFORM_TEMP_FILES_H

#include <string>

#include "platform/files.h"

namespace platform {

/// Creates a new, empty, uniquely named file in the temporary directory,
/// readable only by its owner, with a name that begins with "qui", and keeps
/// it open: the file is used only through `handle`, never reopened by name.
/// An interrupt deletes it until deleteTempFile or keepOnInterrupt.
/// @returns true, its full path in `path`; false if no file could be made.
bool createTempFile(std::string& path, FileHandle& handle);

/// Deletes the file at `path` only if it is still the file open as `handle`
/// (and, when `onlyIfEmpty`, is empty). Closes nothing.
bool deleteTempFile(const std::string& path, FileHandle handle, bool onlyIfEmpty);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_TEMP_FILES_H
