#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files_posix.h"
#include "platform/handle.h"
#include "platform/interrupts_posix.h"
#include "platform/system_error.h"

namespace platform {

bool pathsNameSameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void fromStat(const struct stat& info, FileState& state) {
  state.device = static_cast<uint64_t>(info.st_dev);
  state.index = static_cast<uint64_t>(info.st_ino);
  state.size = static_cast<uint64_t>(info.st_size);
  state.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  state.links = static_cast<uint64_t>(info.st_nlink);
  state.regular = S_ISREG(info.st_mode);
  state.statusChanged = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

bool writeAllAt(FileHandle file, const char* data, size_t length, uint64_t offset) {
  const int fd = static_cast<int>(file);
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

bool readAllAt(FileHandle file, char* data, size_t length, uint64_t offset) {
  const int fd = static_cast<int>(file);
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

Result<uint32_t> readUpToAt(std::FILE* file, unsigned char* data, uint32_t length, uint64_t offset) {
  uint32_t got = 0;
  const int fd = fileno(file);
  while (got < length) {
    const ssize_t piece = pread(fd, data + got, length - got, static_cast<off_t>(offset + got));
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) return failureNow(MessageId::InputReadFailed);
    if (piece == 0) break;
    got += static_cast<uint32_t>(piece);
  }
  return got;
}

// fsync where the file system can flush; one that cannot (EINVAL) has
// nothing more to offer.
bool flushToDisk(FileHandle file) { return fsync(static_cast<int>(file)) == 0 || errno == EINVAL; }

bool truncateFile(FileHandle file, uint64_t length) {
  return ftruncate(static_cast<int>(file), static_cast<off_t>(length)) == 0;
}

Result<FileState> stateOf(FileHandle handle) {
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0) return failureNow(MessageId::InputReadFailed);
  FileState state;
  fromStat(info, state);
  return state;
}

Result<FileState> stateOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return failureNow(MessageId::InputReadFailed);
  FileState state;
  fromStat(info, state);
  return state;
}

void closeFile(FileHandle handle) {
  if (handle != kNoFile) close(static_cast<int>(handle));
}

Result<std::FILE*> openStream(FileHandle handle, const char* mode) {
  UniqueHandle copy(fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0));
  if (!copy) return failureNow(MessageId::InputNotOpened);
  FILE* stream = fdopen(static_cast<int>(copy.get()), mode);
  if (stream == nullptr) return failureNow(MessageId::InputNotOpened);
  copy.release();  // the stream's now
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

Result<> existsInFolder(const FileInFolder& file) {
  struct stat info;
  if (fstatat(folderOf(file), file.name.c_str(), &info, file.folder == kNoFile ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return failureNow(MessageId::InputNotFound);
  }
  return succeeded();
}

Result<FileState> stateInFolder(const FileInFolder& file) {
  struct stat info;
  if (fstatat(folderOf(file), file.name.c_str(), &info, file.folder == kNoFile ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return failureNow(MessageId::InputNotFound);
  }
  FileState state;
  fromStat(info, state);
  return state;
}

FileHandle duplicateHandle(FileHandle handle) {
  const int copy = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? kNoFile : static_cast<FileHandle>(copy);
}

namespace {

bool nameIs(const FileInFolder& file, const FileState& pinned) {
  struct stat info;
  if (fstatat(folderOf(file), file.name.c_str(), &info, file.folder == kNoFile ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  FileState named;
  fromStat(info, named);
  return sameFile(named, pinned);
}

bool givenPathIs(const FileInFolder& file, const FileState& pinned) {
  if (file.givenPath.empty()) return true;
  const Result<FileState> given = stateOf(file.givenPath);
  return given && sameFile(*given, pinned);
}

}  // namespace

bool namesPinned(const FileInFolder& file, const FileState& pinned) {
  return nameIs(file, pinned) && givenPathIs(file, pinned);
}

int openIn(const FileInFolder& file, int flags) {
  return openat(folderOf(file), file.name.c_str(), flags | (file.folder == kNoFile ? 0 : O_NOFOLLOW));
}

Result<LockedFile> openLockedInput(const FileInFolder& file, unsigned waitMilliseconds) {
  const int64_t deadline = monotonicMilliseconds() + waitMilliseconds;
  // Each round that finds another file at the name after the wait means
  // another run replaced it; a few rounds are plenty.
  for (int round = 0; round < 64; ++round) {
    // O_NONBLOCK: a FIFO must be refused, not waited on for a writer.
    UniqueHandle opened(openIn(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened) {
      if (errno == ELOOP && file.folder != kNoFile) return Report{MessageId::ReplacedByLink, std::string()};
      return failureNow(MessageId::InputNotOpened);
    }
    const int fd = static_cast<int>(opened.get());
    struct stat info;
    if (fstat(fd, &info) != 0) return failureNow(MessageId::InputNotOpened);
    if (!S_ISREG(info.st_mode)) return Report{MessageId::NotRegularFile, std::string()};
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failureNow(MessageId::InputNotOpened);
    const Lock lock = lockWithin(fd, deadline);
    if (lock == Lock::Busy) return Report{MessageId::InputBusy, std::string()};
    if (lock != Lock::Held) return failureNow(MessageId::InputNotOpened);
    // Pinned only now: a run that waited judges the file as the other left it.
    Result<FileState> now = stateOf(fd);
    if (!now) return Report{MessageId::InputNotOpened, std::string(), now.report().systemError};
    if (nameIs(file, *now)) {
      // The file is still in its folder, but the path given leads
      // elsewhere now: a link put in place of a folder on the way, or a
      // link given that was retargeted.
      if (!givenPathIs(file, *now)) return Report{MessageId::ReplacedByLink, std::string()};
      return LockedFile{std::move(opened), *now};
    }
  }
  return failureNow(MessageId::InputNotOpened);
}

Result<uint64_t> regularFileSize(std::FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return failureNow(MessageId::NotRegularFile);
  if (!S_ISREG(info.st_mode)) return Report{MessageId::NotRegularFile, std::string()};
  return static_cast<uint64_t>(info.st_size);
}

bool namesDevice(const std::string&) { return false; }

bool namesPipe(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

bool namesTerminal(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  // Only a device asks isatty; the output is opened for writing anyway, and
  // O_NOCTTY keeps it from becoming the run's controlling terminal.
  UniqueHandle fd(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return fd && isatty(static_cast<int>(fd.get())) == 1;
}

Result<std::FILE*> openWithoutWaiting(const FileInFolder& file) {
  struct stat named;
  if (fstatat(folderOf(file), file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(named.st_mode)) {
    return Report{MessageId::NotRegularFile, std::string()};
  }
  // O_NONBLOCK only for the open, so that a FIFO without a writer does not
  // hold the run; the reads then wait for data like any blocking read.
  UniqueHandle fd(openIn(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP && file.folder != kNoFile) return Report{MessageId::ReplacedByLink, std::string()};
    return failureNow(MessageId::InputNotOpened);
  }
  const int flags = fcntl(static_cast<int>(fd.get()), F_GETFL);
  if (flags == -1 || fcntl(static_cast<int>(fd.get()), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return failureNow(MessageId::InputNotOpened);
  }
  std::FILE* stream = fdopen(static_cast<int>(fd.get()), "rb");
  if (stream == nullptr) return failureNow(MessageId::InputNotOpened);
  fd.release();  // the stream's now
  return stream;
}

bool deleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace platform
