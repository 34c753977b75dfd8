#include "platform/owned_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/files_posix.h"
#include "platform/interrupts_posix.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/taken.h"

namespace platform {

namespace {

// Told apart within a process by this count, which any thread may take.
std::atomic<unsigned> nameCount{0};

std::string uniqueName() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char name[64];
  std::snprintf(name, sizeof name, ".qui%ld%lx%x.tmp", static_cast<long>(getpid()),
                static_cast<unsigned long>(now.tv_nsec),
                nameCount.fetch_add(1, std::memory_order_relaxed));
  return name;
}

std::string pathIn(const std::string& folderPath, const std::string& name) {
  return folderPath == "." ? name : folderPath == "/" ? "/" + name : folderPath + "/" + name;
}

// How a file is reached: by its name in the folder held, or, with no
// folder held, by its path.
int reachedIn(const UniqueHandle& folder) { return folder ? static_cast<int>(folder.get()) : AT_FDCWD; }
const std::string& reachedBy(const UniqueHandle& folder, const std::string& name, const std::string& path) {
  return folder ? name : path;
}

}  // namespace

bool COwnedFile::create(UniqueHandle& folder, const std::string& folderPath, const std::string& name) {
  discard();
  const int directory = folder ? static_cast<int>(folder.get()) : AT_FDCWD;
  {
    CInterruptsHeld held;
    UniqueHandle created(
        openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!created) return false;
    if (!deleteOnInterrupt(directory, name)) {
      unlinkat(directory, name.c_str(), 0);
      return false;
    }
    file = std::move(created);
  }
  folderHandle = std::move(folder);
  folderShown = folderPath;
  fileName = name;
  taken(qualifyPath(pathIn(folderPath, name)), shownPath);
  return true;
}

bool COwnedFile::createUnique(UniqueHandle& folder, const std::string& folderPath) {
  return create(folder, folderPath, uniqueName());
}

Result<> COwnedFile::createTemporary() {
  discard();
  const char* directory = getenv("TMPDIR");
  std::string name = (directory != nullptr && directory[0] != '\0') ? directory : "/tmp";
  if (name.back() != '/') name += '/';
  name += "quiXXXXXX.tmp";

  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  std::string qualified;
  CInterruptsHeld held;
  // mkstemps creates the file exclusively with mode 0600. No folder is
  // held for it (a descriptor fewer): it is reached by its path.
  UniqueHandle fd(mkostemps(buffer.data(), 4, O_CLOEXEC));
  if (!fd) return failureNow(MessageId::TempFileNotCreated);
  if (!taken(qualifyPath(buffer.data()), qualified) || !deleteOnInterrupt(AT_FDCWD, qualified)) {
    const Report failed = failureNow(MessageId::TempFileNotCreated);
    unlink(buffer.data());
    return failed;
  }
  file = std::move(fd);
  const size_t slash = qualified.find_last_of('/');
  folderShown = slash == 0 ? "/" : qualified.substr(0, slash);
  fileName = qualified.substr(slash + 1);
  shownPath = qualified;
  return succeeded();
}

Result<std::FILE*> COwnedFile::createOutput(const std::string& path) {
  discard();
  // Made and registered whole: no interrupt comes between the two.
  CInterruptsHeld held;
  UniqueHandle fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) return failureNow(MessageId::InitializeFailed);
  std::FILE* stream = nullptr;
  FileState state;
  // Only a regular file is this run's to delete; a device or a FIFO is not.
  if (!taken(stateOf(fd.get()), state) ||
      (state.regular && !deleteOnInterrupt(AT_FDCWD, path, static_cast<int>(fd.get())))) {
    return failureNow(MessageId::InitializeFailed);
  }
  stream = fdopen(static_cast<int>(fd.get()), "wb");
  if (stream == nullptr) {
    const Report failed = failureNow(MessageId::InitializeFailed);
    if (state.regular) forgetOnInterrupt(AT_FDCWD, path);
    return failed;
  }
  fd.release();  // the stream's now
  output = true;
  opened = state;
  folderShown.clear();
  fileName = path;
  shownPath = path;
  return stream;
}

void COwnedFile::discardOutput() {
  output = false;
  {
    CInterruptsHeld held;
    forgetOnInterrupt(AT_FDCWD, fileName);
  }
  struct stat info;
  if (lstat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return;
  FileState named;
  fromStat(info, named);
  if (sameFile(named, opened)) unlink(fileName.c_str());
}

void COwnedFile::forget() {
  file.reset();
  folderHandle.reset();
  if (output) {
    CInterruptsHeld held;
    forgetOnInterrupt(AT_FDCWD, fileName);
    output = false;
  }
}

void COwnedFile::discard() {
  if (output) discardOutput();
  if (!file) return;
  const int directory = reachedIn(folderHandle);
  const std::string& name = reachedBy(folderHandle, fileName, shownPath);
  {
    CInterruptsHeld held;
    struct stat named;
    FileState open;
    if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && taken(stateOf(file.get()), open)) {
      FileState atName;
      fromStat(named, atName);
      if (sameFile(atName, open)) unlinkat(directory, name.c_str(), 0);
    }
    forgetOnInterrupt(directory, name);
  }
  forget();
}

void COwnedFile::keep() {
  if (!file) {
    forget();
    return;
  }
  {
    CInterruptsHeld held;
    forgetOnInterrupt(reachedIn(folderHandle), reachedBy(folderHandle, fileName, shownPath));
  }
  forget();
}

// Kept or moved into place, it is no longer this run's to delete either way.
void COwnedFile::committed() { keep(); }

void COwnedFile::renamed(const std::string& name) {
  const int directory = reachedIn(folderHandle);
  forgetOnInterrupt(directory, reachedBy(folderHandle, fileName, shownPath));
  fileName = name;
  taken(qualifyPath(pathIn(folderShown, name)), shownPath);
  deleteOnInterrupt(directory, reachedBy(folderHandle, fileName, shownPath));
}

// Only Windows moves a file by its name alone.
void COwnedFile::letGo() {}
bool COwnedFile::takeBack(const FileState&) { return made(); }

}  // namespace platform
