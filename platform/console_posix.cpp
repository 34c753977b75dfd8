#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <string>

namespace platform {

namespace {

// The codeset of the locale that the environment names, in capitals.
std::string localeCodeset() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  std::string name;
  for (const char* c = codeset; c != nullptr && *c != '\0'; ++c) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return name;
}

}  // namespace

bool messagesInShiftJis() {
  const std::string name = localeCodeset();
  return name == "SHIFT_JIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS-31J" ||
         name == "SHIFT_JISX0213";
}

bool messagesInEucJp() {
  const std::string name = localeCodeset();
  return name == "EUC-JP" || name == "EUCJP" || name == "EUC-JISX0213";
}

bool posixConventions() { return true; }

void openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, as the ones below are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace platform
