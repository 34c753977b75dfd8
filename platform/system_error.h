// The system's reason for a call that has just failed.
#ifndef QUILLORN_PLATFORM_SYSTEM_ERROR_H
#define QUILLORN_PLATFORM_SYSTEM_ERROR_H

#include <string>
#include <cstdio>

#include "result/report.h"

namespace platform {

struct SystemError {
  int code = 0;           // errno on POSIX, GetLastError() on Windows
  bool diskFull = false;  // ENOSPC, EDQUOT; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
};

/// The reason of the call that failed last on this thread. Call it right
/// after the failure, before anything else can change it.
SystemError lastSystemError();

/// The Report `message` of the system call that failed just now, with its
/// error, naming nothing: made right at the failure, in the platform.
inline Report failureNow(MessageId message) { return Report{message, std::string(), lastSystemError().code}; }

/// POSIX: the system's text for the error `code` (strerror_l), in the
/// program's locale (the environment's, once msg::useCatalog() has set it)
/// when `translated` (the messages are in its language), else in English;
/// in that locale's codeset. Windows: empty.
std::string systemErrorText(int code, bool translated);
/// The reason a write to `file` has just failed. POSIX: lastSystemError().
/// Windows: the C runtime reports a write that the volume took only in part
/// without a system error of its own, so a volume left with less room than
/// a buffer counts as full, whatever errno says.
SystemError writeFailureOf(std::FILE* file);

/// Whether a full disk is named as such wherever the output fails, the
/// uncompressed body and the commit included (Windows); POSIX names it
/// where the compressed body fails, and keeps the older texts elsewhere.
bool namesDiskFullEverywhere();

}  // namespace platform

#endif  // QUILLORN_PLATFORM_SYSTEM_ERROR_H
