#include "platform/system_error.h"

#include <errno.h>

namespace platform {

SystemError lastSystemError() {
  SystemError error;
  error.code = errno;
  error.diskFull = error.code == ENOSPC;
#ifdef EDQUOT
  error.diskFull = error.diskFull || error.code == EDQUOT;
#endif
  return error;
}

SystemError writeFailureOf(std::FILE*) { return lastSystemError(); }

bool namesDiskFullEverywhere() { return false; }

}  // namespace platform
