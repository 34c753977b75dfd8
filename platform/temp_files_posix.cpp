/*
 * Makes a uniquely named file, registers it for removal on interrupt, and at scope end unlinks it
 * unless keep() withdrew that registration first.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/files_posix.h"
#include "platform/handle.h"
#include "platform/interrupts_posix.h"
#include "platform/paths.h"

namespace platform {

bool CTempFile::create() {
  const char* directory = getenv("TMPDIR");
  std::string name = (directory != nullptr && directory[0] != '\0') ? directory : "/tmp";
  if (name.back() != '/') name += '/';
  name += "quiXXXXXX.tmp";

  // mkostemps overwrites the six X's in place, so it needs a writable, terminated copy; its 4 is
  // the length of ".tmp".
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  CInterruptsHeld held;
  // mkstemps creates the file exclusively with mode 0600.
  UniqueHandle fd(mkostemps(buffer.data(), 4, O_CLOEXEC));
  if (!fd) return false;
  // The member `file` is still empty here, so the destructor would skip this file; the name must
  // go now.
  if (!qualifyPath(buffer.data(), filePath) || !deleteOnInterrupt(AT_FDCWD, filePath)) {
    unlink(buffer.data());
    return false;
  }
  file = std::move(fd);
  return true;
}

void CTempFile::keep() {
  if (!file || kept) return;
  CInterruptsHeld held;
  forgetOnInterrupt(AT_FDCWD, filePath);
  kept = true;
}

CTempFile::~CTempFile() {
  if (!file || kept) return;
  struct stat atPath;
  FileState open;
  // lstat does not follow a symbolic link, so one put at this name fails the comparison and stays.
  if (lstat(filePath.c_str(), &atPath) != 0 || !stateOf(file.get(), open)) return;
  FileState named;
  fromStat(atPath, named);
  if (!sameFile(named, open)) return;
  CInterruptsHeld held;
  forgetOnInterrupt(AT_FDCWD, filePath);
  unlink(filePath.c_str());
}

}  // namespace platform
