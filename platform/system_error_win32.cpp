#include "platform/system_error.h"

#include <errno.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/files_win32.h"
#include "platform/paths_win32.h"

namespace platform {

namespace {

// Less room than this is a full volume: the stdio buffer of the output.
const uint64_t kBufferRoom = 64 * 1024;

bool isDiskFull(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

// Whether the volume that holds `file` has less than a buffer's room left.
bool volumeFull(std::FILE* file) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  std::string real;
  if (handle == -1 || !realPathOf(reinterpret_cast<HANDLE>(handle), std::string(), real)) return false;
  const size_t slash = real.find_last_of('\\');
  if (slash == std::string::npos) return false;
  ULARGE_INTEGER available;
  return GetDiskFreeSpaceExW(systemPath(real.substr(0, slash + 1)).c_str(), &available, nullptr, nullptr) &&
         available.QuadPart < kBufferRoom;
}

}  // namespace

SystemError lastSystemError() {
  SystemError error;
  const DWORD code = GetLastError();
  error.code = static_cast<int>(code);
  error.diskFull = isDiskFull(code);
  // The C runtime reports a write that the volume took only in part as
  // ENOSPC without a system error of its own.
  if (errno == ENOSPC) {
    error.diskFull = true;
  } else if (code == ERROR_SUCCESS) {
    error.code = errno;
  }
  return error;
}

// The Windows console program prints its own texts alone, without the system's.
std::string systemErrorText(int, bool) { return std::string(); }
SystemError writeFailureOf(std::FILE* file) {
  const DWORD code = GetLastError();
  SystemError error;
  error.code = code != ERROR_SUCCESS ? static_cast<int>(code) : errno;
  // The system's word, or the volume's room: never the C runtime's errno,
  // which says EINVAL for a write the volume took only in part.
  error.diskFull = isDiskFull(code) || volumeFull(file);
  return error;
}

bool namesDiskFullEverywhere() { return true; }

}  // namespace platform
