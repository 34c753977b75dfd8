// What the Win32 halves of the platform layer share about new files. Not
// for the driver.
#ifndef QUILLORN_PLATFORM_TEMP_FILES_WIN32_H
#define QUILLORN_PLATFORM_TEMP_FILES_WIN32_H

#include <windows.h>

#include <string>

namespace platform {

/// A new file `prefix`….tmp ("qui", ".qui") in `directory`, open for
/// reading, writing and deletion, its path in `path`. @returns
/// INVALID_HANDLE_VALUE if none could be made.
HANDLE createNewFile(const std::string& directory, const char* prefix, std::string& path);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_TEMP_FILES_WIN32_H
