#include "platform/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files_posix.h"
#include "platform/handle.h"
#include "platform/interrupts_posix.h"
#include "platform/paths.h"

namespace platform {

bool createTempFile(std::string& path, FileHandle& handle) {
  const char* directory = getenv("TMPDIR");
  std::string name = (directory != nullptr && directory[0] != '\0') ? directory : "/tmp";
  if (name.back() != '/') name += '/';
  name += "quiXXXXXX.tmp";

  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  CInterruptsHeld held;
  // mkstemps creates the file exclusively with mode 0600.
  UniqueHandle fd(mkostemps(buffer.data(), 4, O_CLOEXEC));
  if (!fd) return false;
  if (!qualifyPath(buffer.data(), path)) {
    unlink(buffer.data());
    return false;
  }
  if (!deleteOnInterrupt(AT_FDCWD, path)) {
    unlink(buffer.data());
    return false;
  }
  handle = fd.release();
  return true;
}

bool deleteTempFile(const std::string& path, FileHandle handle, bool onlyIfEmpty) {
  struct stat atPath;
  FileState open;
  if (lstat(path.c_str(), &atPath) != 0 || !stateOf(handle, open)) return false;
  FileState named;
  fromStat(atPath, named);
  if (!sameFile(named, open) || (onlyIfEmpty && open.size != 0)) return false;
  CInterruptsHeld held;
  forgetOnInterrupt(AT_FDCWD, path);
  return unlink(path.c_str()) == 0;
}

}  // namespace platform
