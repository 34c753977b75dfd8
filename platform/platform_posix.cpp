#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

bool isOptionArgument(const char* argument) {
  // "/O" and "/r" are options; "/home/me/in.swf" and a bare "/" are paths.
  return argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0';
}

bool takesManyInputs() { return true; }

FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string displayPath(const std::string& path) { return path; }

namespace {

std::string currentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool qualifyPath(const std::string& path, std::string& qualified) {
  if (path.empty()) return false;
  // The current directory in front and nothing else: folding ".." as text
  // would name another file than the kernel opens when a directory on the
  // way is a symbolic link, and a trailing slash means "a directory".
  if (path[0] == '/') {
    qualified = path;
    return true;
  }
  const std::string cwd = currentDirectory();
  // Without a readable current directory the path is shown as given; it is
  // still opened as given, so it works all the same.
  qualified = (cwd.empty() || cwd[0] != '/') ? path : cwd + "/" + path;
  return true;
}

std::string pathToOpen(const std::string& given, const std::string& /*qualified*/) {
  // The kernel resolves what the user typed exactly as for any other
  // command, however deep the current directory is.
  return given;
}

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

bool pathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool isSameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool sameFile(const FileState& a, const FileState& b) {
  return a.device == b.device && a.index == b.index;
}

bool unchanged(const FileState& a, const FileState& b) {
  // The status change time too: a same-size edit can put the modification
  // time back, but not that.
  return sameFile(a, b) && a.size == b.size && a.modified == b.modified &&
         a.statusChanged == b.statusChanged;
}

namespace {

void fromStat(const struct stat& info, FileState& state) {
  state.device = static_cast<uint64_t>(info.st_dev);
  state.index = static_cast<uint64_t>(info.st_ino);
  state.size = static_cast<uint64_t>(info.st_size);
  state.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  state.links = static_cast<uint64_t>(info.st_nlink);
  state.regular = S_ISREG(info.st_mode);
  state.statusChanged = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

bool writeAllAt(int fd, const char* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t written = pwrite(fd, data, length, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}

bool readAllAt(int fd, char* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t got = pread(fd, data, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// fsync where the file system can flush; one that cannot (EINVAL) has
// nothing more to offer.
bool flushToDisk(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

}  // namespace

namespace {

// The files an interrupt deletes: each a directory descriptor and a name
// in it, written only while interrupts are held, read by the handler.
struct InterruptSlot {
  volatile sig_atomic_t used;
  int directory;
  char name[PATH_MAX];
};
InterruptSlot interruptSlots[2];

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void onInterrupt(int signal) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) unlinkat(slot.directory, slot.name, 0);
  }
  _exit(128 + signal);
}

// Holds the interrupts for its scope: what it guards either happens whole
// or not at all, and an interrupt that came meanwhile acts at its end.
class CInterruptsHeld {
 public:
  CInterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kInterrupts) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &saved);
  }
  CInterruptsHeld(const CInterruptsHeld&) = delete;
  CInterruptsHeld& operator=(const CInterruptsHeld&) = delete;
  ~CInterruptsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

 private:
  sigset_t saved;
};

// Call with interrupts held.
void deleteOnInterrupt(int directory, const std::string& name) {
  if (name.size() >= PATH_MAX) return;
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) continue;
    slot.directory = directory;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.used = 1;
    return;
  }
}

// Call with interrupts held.
void forgetOnInterrupt(int directory, const std::string& name) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used && slot.directory == directory && name == slot.name) slot.used = 0;
  }
}

}  // namespace

void setUpInterrupts() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction handler = {};
  handler.sa_handler = onInterrupt;
  sigemptyset(&handler.sa_mask);
  for (int signal : kInterrupts) sigaddset(&handler.sa_mask, signal);
  for (int signal : kInterrupts) {
    struct sigaction before;
    // A signal ignored at start (nohup, a background job) stays ignored.
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

void keepOnInterrupt(const std::string& path) {
  CInterruptsHeld held;
  forgetOnInterrupt(AT_FDCWD, path);
}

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

bool stateOf(FileHandle handle, FileState& state) {
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0) return false;
  fromStat(info, state);
  return true;
}

bool stateOf(const std::string& path, FileState& state) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  fromStat(info, state);
  return true;
}

void closeFile(FileHandle handle) {
  if (handle != kNoFile) close(static_cast<int>(handle));
}

FILE* openStream(FileHandle handle, const char* mode) {
  const int copy = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, mode);
  if (stream == nullptr) close(copy);
  return stream;
}

namespace {

int64_t monotonicMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum class Lock { Held, Busy, Failed };

// Another program's lock is polled for, never waited on: a reader's shared
// lock would hold a blocking wait for ever.
Lock lockWithin(int fd, int64_t deadline) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Held;
    if (errno == EINTR) continue;
    // A file system without locks still gets the identity checks.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return Lock::Held;
    if (errno != EWOULDBLOCK) return Lock::Failed;
    if (monotonicMilliseconds() >= deadline) return Lock::Busy;
    const struct timespec pause = {0, 10 * 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

InputOpen openLockedInput(const std::string& path, FileHandle& handle, FileState& state,
                          unsigned waitMilliseconds) {
  const int64_t deadline = monotonicMilliseconds() + waitMilliseconds;
  // Each round that finds another file at the path after the wait means
  // another run replaced it; a few rounds are plenty.
  for (int round = 0; round < 64; ++round) {
    // O_NONBLOCK: a FIFO must be refused, not waited on for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return InputOpen::Failed;
    struct stat info;
    if (fstat(fd, &info) != 0) {
      close(fd);
      return InputOpen::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
      close(fd);
      return InputOpen::NotRegular;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const Lock lock = lockWithin(fd, deadline);
    if (lock != Lock::Held) {
      close(fd);
      return lock == Lock::Busy ? InputOpen::Busy : InputOpen::Failed;
    }
    // Pinned only now: a run that waited judges the file as the other left it.
    FileState now;
    FileState atPath;
    if (!stateOf(fd, now)) {
      close(fd);
      return InputOpen::Failed;
    }
    if (stateOf(path, atPath) && sameFile(now, atPath)) {
      handle = fd;
      state = now;
      return InputOpen::Opened;
    }
    close(fd);
  }
  return InputOpen::Failed;
}

bool createTempFile(std::string& path, FileHandle& handle) {
  const char* directory = getenv("TMPDIR");
  std::string name = (directory != nullptr && directory[0] != '\0') ? directory : "/tmp";
  if (name.back() != '/') name += '/';
  name += "quiXXXXXX.tmp";

  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  CInterruptsHeld held;
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = mkostemps(buffer.data(), 4, O_CLOEXEC);
  if (fd < 0 || !qualifyPath(buffer.data(), path)) {
    if (fd >= 0) {
      unlink(buffer.data());
      close(fd);
    }
    return false;
  }
  deleteOnInterrupt(AT_FDCWD, path);
  handle = fd;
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

namespace {

// Copies up to `length` bytes from offset `from` of `source` to offset `to`
// of `target` inside the kernel (copy_file_range), without moving either
// descriptor's offset. Stops where the kernel refuses, fails or finds the
// input's end. @returns the bytes copied; `error` is the errno that stopped
// it, or 0.
uint64_t copyByKernel(int source, off_t from, int target, off_t to, uint64_t length, int& error) {
  error = 0;
  uint64_t copied = 0;
  while (copied < length) {
    const uint64_t left = length - copied;
    const size_t ask = left < (uint64_t{1} << 30) ? static_cast<size_t>(left) : size_t{1} << 30;
    const ssize_t done = copy_file_range(source, &from, target, &to, ask, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) error = errno;
    if (done <= 0) break;
    copied += static_cast<uint64_t>(done);
  }
  return copied;
}

}  // namespace

bool copyRange(FileHandle source, uint64_t from, FileHandle target, uint64_t to, uint64_t length) {
  // The kernel copies what it can (not across file systems, for one); the
  // rest goes through a buffer, which meets any real failure itself.
  int error = 0;
  const uint64_t copied = copyByKernel(static_cast<int>(source), static_cast<off_t>(from),
                                       static_cast<int>(target), static_cast<off_t>(to), length, error);
  from += copied;
  to += copied;
  length -= copied;
  if (length == 0) return true;
  std::vector<char> buffer(65536);
  while (length > 0) {
    const size_t piece = length < buffer.size() ? static_cast<size_t>(length) : buffer.size();
    if (!readAllAt(static_cast<int>(source), buffer.data(), piece, from)) return false;
    if (!writeAllAt(static_cast<int>(target), buffer.data(), piece, to)) return false;
    from += piece;
    to += piece;
    length -= piece;
  }
  return true;
}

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
  return hasAcl || fremovexattr(to, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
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
bool openDirectoryOf(const std::string& path, int& directory, std::string& directoryPath,
                     std::string& base) {
  const std::string real = followLinks(path);
  const size_t slash = real.rfind('/');
  directoryPath = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  base = slash == std::string::npos ? real : real.substr(slash + 1);
  if (base.empty()) return false;
  directory = open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return directory >= 0;
}

// A drop box cannot be opened for reading, so it cannot be flushed.
void flushDirectory(const std::string& directoryPath) {
  const int fd = open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The copy into the existing file: its FileLength stays 0 until the whole
// body is written and flushed, so a cut file never passes for finished.
bool copyInto(int target, int source, uint64_t size) {
  char header[8];
  if (size < 8 || !readAllAt(source, header, 8, 0)) return false;
  char realLength[4];
  std::memcpy(realLength, header + 4, 4);
  std::memset(header + 4, 0, 4);
  if (!writeAllAt(target, header, 8, 0) || !flushToDisk(target)) return false;
  if (!copyRange(source, 8, target, 8, size - 8)) return false;
  if (ftruncate(target, static_cast<off_t>(size)) != 0 || !flushToDisk(target)) return false;
  return writeAllAt(target, realLength, 4, 4) && flushToDisk(target);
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
  int directory = -1;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(path, directory, directoryPath, base)) return false;
  // Only a user who may write the file may replace it. Asked, not opened:
  // a file opened for writing tells its watchers it was written.
  if (!atPathIs(directory, base, pinned) ||
      faccessat(directory, base.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    close(directory);
    return false;
  }
  const std::string name = uniqueName();
  int fd;
  {
    CInterruptsHeld held;
    fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) deleteOnInterrupt(directory, name);
  }
  if (fd < 0) {
    close(directory);
    return false;
  }
  beside.handle = fd;
  beside.directory = directory;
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
  const int fd = static_cast<int>(beside.handle);
  const int directory = static_cast<int>(beside.directory);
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
  close(fd);
  beside.handle = kNoFile;
  flushDirectory(beside.directoryPath);
  close(directory);
  beside.directory = kNoFile;
  return Replacement::Replaced;
}

void discardFileBeside(FileBeside& beside) {
  if (beside.directory == kNoFile) return;
  const int directory = static_cast<int>(beside.directory);
  struct stat named;
  FileState open;
  FileState atName;
  {
    CInterruptsHeld held;
    if (fstatat(directory, beside.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        stateOf(beside.handle, open)) {
      fromStat(named, atName);
      if (sameFile(atName, open)) unlinkat(directory, beside.name.c_str(), 0);
    }
    forgetOnInterrupt(directory, beside.name);
  }
  closeFile(beside.handle);
  close(directory);
  beside.handle = kNoFile;
  beside.directory = kNoFile;
}

void closeFileBeside(FileBeside& beside) {
  if (beside.directory == kNoFile) return;
  {
    CInterruptsHeld held;
    forgetOnInterrupt(static_cast<int>(beside.directory), beside.name);
  }
  closeFile(beside.handle);
  close(static_cast<int>(beside.directory));
  beside.handle = kNoFile;
  beside.directory = kNoFile;
}

Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source) {
  FileState now;
  FileState result;
  if (!stateOf(input, now) || !unchanged(now, pinned)) return Replacement::Changed;
  if (!stateOf(source, result)) return Replacement::Failed;
  int directory = -1;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(path, directory, directoryPath, base)) return Replacement::Failed;
  if (!atPathIs(directory, base, pinned)) {
    close(directory);
    return Replacement::Changed;
  }
  // Only a user who may write the file may replace it.
  const int writer = openat(directory, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  FileState opened;
  Replacement outcome = Replacement::Failed;
  if (writer >= 0 && stateOf(writer, opened) && !sameFile(opened, pinned)) outcome = Replacement::Changed;
  if (writer >= 0 && outcome != Replacement::Changed) {
    // Held until the copy has ended: an interrupt never leaves the input
    // marked unfinished.
    CInterruptsHeld held;
    FileState given;
    if (!stateOf(path, given) || !sameFile(given, pinned) ||
        !inputAsPinned(directory, base, static_cast<int>(input), pinned)) {
      outcome = Replacement::Changed;
    } else if (reserve(writer, result.size) && copyInto(writer, static_cast<int>(source), result.size)) {
      outcome = Replacement::Replaced;
    }
  }
  if (writer >= 0) close(writer);
  close(directory);
  return outcome;
}

bool regularFileSize(std::FILE* file, uint64_t& size) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool canCopyInKernel(std::FILE* input, std::FILE* output, uint64_t& inputLeft) {
  struct stat in;
  struct stat out;
  // A pipe, a FIFO or a device has no offsets to copy between.
  if (fstat(fileno(input), &in) != 0 || fstat(fileno(output), &out) != 0) return false;
  if (!S_ISREG(in.st_mode) || !S_ISREG(out.st_mode)) return false;
  const off_t position = ftello(input);
  if (position < 0 || position > in.st_size) return false;
  inputLeft = static_cast<uint64_t>(in.st_size - position);
  return true;
}

KernelCopy copyInKernel(std::FILE* input, std::FILE* output, uint64_t length, uint64_t& copied) {
  copied = 0;
  // The logical positions: the input's buffer may hold bytes read ahead.
  const off_t inputStart = ftello(input);
  const off_t outputStart = ftello(output);
  if (inputStart < 0 || outputStart < 0) return KernelCopy::Stopped;
  int error = 0;
  copied = copyByKernel(fileno(input), inputStart, fileno(output), outputStart, length, error);
  // Both go on after the copied bytes; the seek drops what the input's
  // buffer read ahead.
  if (fseeko(output, outputStart + static_cast<off_t>(copied), SEEK_SET) != 0 ||
      fseeko(input, inputStart + static_cast<off_t>(copied), SEEK_SET) != 0) {
    return KernelCopy::OutputFailed;
  }
  // These are the output's own failures, which reading and writing would
  // meet the same way; anything else (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP,
  // EIO, an input that ended early) is left to the ordinary copy to meet or
  // not.
  if (error == ENOSPC || error == EFBIG || error == EDQUOT) return KernelCopy::OutputFailed;
  return copied == length ? KernelCopy::Whole : KernelCopy::Stopped;
}

std::FILE* createOutputFile(const std::string& path, FileState& opened) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* stream = stateOf(fd, opened) ? fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) close(fd);
  return stream;
}

bool deleteIfEmptyOutput(const std::string& path, const FileState& opened) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return false;
  FileState named;
  fromStat(info, named);
  return sameFile(named, opened) && unlink(path.c_str()) == 0;
}

bool deleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool isEmptyRegularFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace platform
