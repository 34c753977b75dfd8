#include "platform/system_error.h"

#include <errno.h>
#include <windows.h>

namespace platform {

SystemError lastSystemError() {
  SystemError error;
  const DWORD code = GetLastError();
  error.code = static_cast<int>(code);
  error.diskFull = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
  // The C runtime reports a write that the volume took only in part as
  // ENOSPC without a system error of its own.
  if (errno == ENOSPC) {
    error.diskFull = true;
  } else if (code == ERROR_SUCCESS) {
    error.code = errno;
  }
  return error;
}

// The Windows console program's texts stay as they always were.
std::string systemErrorText(int, bool) { return std::string(); }

}  // namespace platform
