#include "platform/temp_files_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/paths_win32.h"

namespace platform {

namespace {

// A name for a new file in `directory` (ending in a backslash or not):
// `prefix`, up to four hex digits, ".tmp", as GetTempFileName makes them
// ("qui"), which takes no folder longer than MAX_PATH - 14.
std::string candidateName(const std::string& directory, const char* prefix, unsigned attempt) {
  const unsigned unique =
      ((GetTickCount() ^ (GetCurrentProcessId() << 4)) + attempt * 7919u) % 0xFFFFu + 1u;
  char name[24];
  std::snprintf(name, sizeof name, "%s%X.tmp", prefix, unique);
  const bool separated = !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
  return directory + (separated ? "" : "\\") + name;
}

}  // namespace

// Creates a new file that nobody else has had a chance to put in its place,
// with delete access, so that an interrupt can remove it through its handle.
HANDLE createNewFile(const std::string& directory, const char* prefix, std::string& path) {
  for (unsigned attempt = 0; attempt < 256; ++attempt) {
    const std::string name = candidateName(directory, prefix, attempt);
    const HANDLE file = CreateFileW(systemPath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      path = name;
      return file;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace platform
