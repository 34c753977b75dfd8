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
  // The global locale is the environment's once the catalog is chosen; a
  // copy of it is freed again (a locale made anew from "" is never wholly
  // freed by glibc). The C locale is built in.
  const locale_t chosen =
      translated ? duplocale(LC_GLOBAL_LOCALE) : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (chosen == static_cast<locale_t>(0)) return strerror(code);
  const std::string text = strerror_l(code, chosen);
  freelocale(chosen);
  return text;
}
SystemError writeFailureOf(std::FILE*) { return lastSystemError(); }

bool namesDiskFullEverywhere() { return false; }

}  // namespace platform
