#include "platform/system_error.h"

#include <errno.h>
#include <locale.h>
#include <string.h>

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

std::string systemErrorText(int code, bool translated) {
  // Made once; a locale that cannot be made leaves the C locale's English.
  static const locale_t environment = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  static const locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t chosen = translated && environment != static_cast<locale_t>(0) ? environment : english;
  if (chosen == static_cast<locale_t>(0)) return strerror(code);
  return strerror_l(code, chosen);
}

}  // namespace platform
