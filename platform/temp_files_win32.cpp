#include "platform/temp_files.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/files_win32.h"
#include "platform/handle.h"
#include "platform/interrupts_win32.h"
#include "platform/paths_win32.h"
#include "platform/temp_files_win32.h"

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

bool CTempFile::create() {
  const DWORD size = GetTempPathW(0, nullptr);
  if (size == 0) return false;
  std::wstring directory(size, L'\0');
  const DWORD length = GetTempPathW(size, &directory[0]);
  if (length == 0 || length >= size) return false;
  directory.resize(length);
  CInterruptsHeld held;
  const HANDLE created = createNewFile(wtf8From(directory), "qui", filePath);
  if (created == INVALID_HANDLE_VALUE) return false;
  deleteOnInterrupt(created, filePath);
  file.reset(fromHandle(created));
  return true;
}

void CTempFile::keep() {
  if (!file || kept) return;
  CInterruptsHeld held;
  forgetOnInterrupt(filePath);
  kept = true;
}

CTempFile::~CTempFile() {
  if (!file || kept) return;
  FileState named;
  FileState open;
  if (!stateOf(filePath, named) || !stateOf(file.get(), open) || !sameFile(named, open)) return;
  CInterruptsHeld held;
  forgetOnInterrupt(filePath);
  // Shared for deletion: the file goes once the last handle is closed.
  DeleteFileW(systemPath(filePath).c_str());
}

}  // namespace platform
