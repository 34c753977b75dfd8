#include "platform/replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/copy.h"
#include "platform/files_posix.h"
#include "platform/handle.h"
#include "platform/interrupts_posix.h"
#include "platform/paths.h"

namespace platform {

namespace {

// The path of the file that `path` ends in once its last component's
// symbolic links are followed, as the kernel follows them; the directories
// before it are left for the kernel to resolve.
std::string followLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    if (length < 0 || static_cast<size_t>(length) >= target.size() - 1) return path;
    const std::string text(target.data(), static_cast<size_t>(length));
    if (!text.empty() && text[0] == '/') {
      path = text;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + text;
    }
  }
  return path;
}

const char kAccessAcl[] = "system.posix_acl_access";

// Every extended attribute of `from` onto `to`, the access ACL among them:
// its raw value is the whole ACL, so copying it keeps every entry without
// a library to translate it. A new file in a directory with a default ACL
// was given one the input may not have; that one goes. @returns false if
// any attribute cannot be kept.
bool copyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<size_t>(size) + 1);
  size = flistxattr(from, names.data(), names.size());
  if (size < 0) return false;
  bool hasAcl = false;
  for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
    if (valueSize < 0) return false;
    std::vector<char> value(static_cast<size_t>(valueSize) + 1);
    const ssize_t valueLength = fgetxattr(from, name, value.data(), value.size());
    if (valueLength < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(valueLength), 0) != 0) {
      return false;
    }
    if (std::strcmp(name, kAccessAcl) == 0) hasAcl = true;
  }
  if (hasAcl || fremovexattr(to, kAccessAcl) == 0) return true;
  return errno == ENODATA || errno == ENOTSUP;
}

std::string uniqueName() {
  static unsigned counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char name[64];
  std::snprintf(name, sizeof name, ".qui%ld%lx%x.tmp", static_cast<long>(getpid()),
                static_cast<unsigned long>(now.tv_nsec), counter++);
  return name;
}

bool atPathIs(int directory, const std::string& base, const FileState& pinned) {
  struct stat info;
  if (fstatat(directory, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FileState named;
  fromStat(info, named);
  return named.regular && sameFile(named, pinned);
}

// The last check before the input is replaced: its path still names the
// locked file, and nothing wrote to it.
bool inputAsPinned(int directory, const std::string& base, int input, const FileState& pinned) {
  FileState now;
  return atPathIs(directory, base, pinned) && stateOf(input, now) && unchanged(now, pinned);
}

// The same once the file has been renamed, which changes its status time.
bool swappedOutAsPinned(int directory, const std::string& name, int input, const FileState& pinned) {
  FileState now;
  return atPathIs(directory, name, pinned) && stateOf(input, now) && sameFile(now, pinned) &&
         now.size == pinned.size && now.modified == pinned.modified;
}

// The directory of the real file of `path` and its name there. O_PATH: a
// directory that may be written but not read (a drop box) still takes the
// new file and the rename.
bool openDirectoryOf(const std::string& path, UniqueHandle& directory, std::string& directoryPath,
                     std::string& base) {
  const std::string real = followLinks(path);
  const size_t slash = real.rfind('/');
  directoryPath = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  base = slash == std::string::npos ? real : real.substr(slash + 1);
  if (base.empty()) return false;
  directory.reset(open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return static_cast<bool>(directory);
}

// A drop box cannot be opened for reading, so it cannot be flushed.
void flushDirectory(const std::string& directoryPath) {
  const UniqueHandle directory(open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) fsync(static_cast<int>(directory.get()));
}

// Room for `size` bytes in `fd`, its length and bytes untouched. A file
// system that cannot reserve is written without.
bool reserve(int fd, uint64_t size) {
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Swaps the two names of `directory`. @returns 0, or the errno.
int exchange(int directory, const std::string& a, const std::string& b) {
  return renameat2(directory, a.c_str(), directory, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

}  // namespace

bool createFileBeside(const std::string& path, FileHandle input, const FileState& pinned,
                      FileBeside& beside) {
  // A second link would keep the old content, and be cut from the new.
  if (pinned.links != 1) return false;
  struct stat owner;
  if (fstat(static_cast<int>(input), &owner) != 0) return false;
  UniqueHandle directoryOwner;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(path, directoryOwner, directoryPath, base)) return false;
  const int directory = static_cast<int>(directoryOwner.get());
  // Only a user who may write the file may replace it. Asked, not opened:
  // a file opened for writing tells its watchers it was written.
  if (!atPathIs(directory, base, pinned) ||
      faccessat(directory, base.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  const std::string name = uniqueName();
  UniqueHandle created;
  {
    CInterruptsHeld held;
    created.reset(openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (created && !deleteOnInterrupt(directory, name)) {
      unlinkat(directory, name.c_str(), 0);
      created.reset();
    }
  }
  if (!created) return false;
  const int fd = static_cast<int>(created.get());
  beside.handle = std::move(created);
  beside.directory = std::move(directoryOwner);
  beside.directoryPath = directoryPath;
  beside.name = name;
  beside.target = base;
  beside.inputPath = path;
  const std::string shown = directoryPath == "." ? name : directoryPath == "/" ? "/" + name
                                                                               : directoryPath + "/" + name;
  qualifyPath(shown, beside.path);
  // The owner before the data: a change of owner after it would clear the
  // set-user-ID bit, and an owner that cannot be kept is found before any
  // work is done.
  if (fchown(fd, owner.st_uid, owner.st_gid) != 0) {
    discardFileBeside(beside);
    return false;
  }
  return true;
}

Replacement replaceWithFileBeside(FileBeside& beside, FileHandle input, const FileState& pinned) {
  const int fd = static_cast<int>(beside.handle.get());
  const int directory = static_cast<int>(beside.directory.get());
  struct stat wanted;
  struct stat made;
  if (fstat(static_cast<int>(input), &wanted) != 0) return Replacement::Failed;
  // The mode after the data, whose writing clears set-user-ID and
  // set-group-ID, and after the ACL, which sets the group bits. The kernel
  // drops a set-group-ID bit it does not allow without a word: compare.
  if (!copyAttributes(static_cast<int>(input), fd) || fchmod(fd, wanted.st_mode & 07777) != 0 ||
      fstat(fd, &made) != 0 || (made.st_mode & 07777) != (wanted.st_mode & 07777) ||
      made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid) {
    return Replacement::Impossible;
  }
  if (!flushToDisk(fd)) return Replacement::Failed;

  CInterruptsHeld held;
  // The path as given too: a link retargeted meanwhile names another file.
  FileState given;
  if (!stateOf(beside.inputPath, given) || !sameFile(given, pinned) ||
      !inputAsPinned(directory, beside.target, static_cast<int>(input), pinned)) {
    return Replacement::Changed;
  }
  const int error = exchange(directory, beside.name, beside.target);
  if (error == 0) {
    // What another program did between the check and the swap is on the
    // file swapped out: if it changed, it goes back.
    if (!swappedOutAsPinned(directory, beside.name, static_cast<int>(input), pinned)) {
      exchange(directory, beside.name, beside.target);
      return Replacement::Changed;
    }
    unlinkat(directory, beside.name.c_str(), 0);
  } else if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
    return Replacement::Failed;
  } else if (renameat(directory, beside.name.c_str(), directory, beside.target.c_str()) != 0) {
    // Without the swap (an older kernel, a file system without it) the
    // last check stands just before the rename.
    return Replacement::Failed;
  }
  forgetOnInterrupt(directory, beside.name);
  beside.handle.reset();
  flushDirectory(beside.directoryPath);
  beside.directory.reset();
  return Replacement::Replaced;
}

void discardFileBeside(FileBeside& beside) {
  if (!beside.directory) return;
  const int directory = static_cast<int>(beside.directory.get());
  struct stat named;
  FileState open;
  FileState atName;
  {
    CInterruptsHeld held;
    if (fstatat(directory, beside.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        stateOf(beside.handle.get(), open)) {
      fromStat(named, atName);
      if (sameFile(atName, open)) unlinkat(directory, beside.name.c_str(), 0);
    }
    forgetOnInterrupt(directory, beside.name);
  }
  beside.handle.reset();
  beside.directory.reset();
}

void closeFileBeside(FileBeside& beside) {
  if (!beside.directory) return;
  {
    CInterruptsHeld held;
    forgetOnInterrupt(static_cast<int>(beside.directory.get()), beside.name);
  }
  beside.handle.reset();
  beside.directory.reset();
}

Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source, CopyInto copyInto) {
  FileState now;
  FileState result;
  if (!stateOf(input, now) || !unchanged(now, pinned)) return Replacement::Changed;
  if (!stateOf(source, result)) return Replacement::Failed;
  UniqueHandle directoryOwner;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(path, directoryOwner, directoryPath, base)) return Replacement::Failed;
  const int directory = static_cast<int>(directoryOwner.get());
  if (!atPathIs(directory, base, pinned)) return Replacement::Changed;
  // Only a user who may write the file may replace it.
  const UniqueHandle writer(openat(directory, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!writer) return Replacement::Failed;
  // A file whose identity cannot be read is not written either.
  FileState opened;
  if (!stateOf(writer.get(), opened)) return Replacement::Failed;
  if (!sameFile(opened, pinned)) return Replacement::Changed;
  // Held until the copy has ended: an interrupt never leaves the input
  // marked unfinished.
  CInterruptsHeld held;
  FileState given;
  if (!stateOf(path, given) || !sameFile(given, pinned) ||
      !inputAsPinned(directory, base, static_cast<int>(input), pinned)) {
    return Replacement::Changed;
  }
  if (!reserve(static_cast<int>(writer.get()), result.size)) return Replacement::Failed;
  if (!copyInto(writer.get(), source, result.size)) {
    // A cut copy leaves the input marked unfinished: the source is the
    // result the message names, and from here on an interrupt keeps it.
    forgetOnInterrupt(static_cast<int>(source));
    return Replacement::Failed;
  }
  return Replacement::Replaced;
}

}  // namespace platform
