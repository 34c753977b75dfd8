#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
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
  return sameFile(a, b) && a.size == b.size && a.modified == b.modified;
}

namespace {

void fromStat(const struct stat& info, FileState& state) {
  state.device = static_cast<uint64_t>(info.st_dev);
  state.index = static_cast<uint64_t>(info.st_ino);
  state.size = static_cast<uint64_t>(info.st_size);
  state.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  state.links = static_cast<uint64_t>(info.st_nlink);
  state.regular = S_ISREG(info.st_mode);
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

InputOpen openLockedInput(const std::string& path, FileHandle& handle, FileState& state) {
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
    int locked;
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // A file system without locks still gets the identity checks.
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
      close(fd);
      return InputOpen::Failed;
    }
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
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = mkostemps(buffer.data(), 4, O_CLOEXEC);
  if (fd < 0) return false;
  if (!qualifyPath(buffer.data(), path)) {
    unlink(buffer.data());
    close(fd);
    return false;
  }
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

// Extended attributes (ACLs among them) are copied where the file system
// lets this user set them; those it refuses are left behind.
void copyAttributes(int from, int to) {
  const ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  const ssize_t got = flistxattr(from, names.data(), names.size());
  if (got <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(got); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
    if (valueSize < 0) continue;
    std::vector<char> value(static_cast<size_t>(valueSize) + 1);
    const ssize_t valueLength = fgetxattr(from, name, value.data(), value.size());
    if (valueLength < 0) continue;
    fsetxattr(to, name, value.data(), static_cast<size_t>(valueLength), 0);
  }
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

enum class Rename { Done, Impossible, Failed, Changed };

Rename renameOver(int directory, const std::string& base, const FileState& pinned,
                  int inputFd, const struct stat& input, int source, uint64_t size) {
  if (pinned.links != 1) return Rename::Impossible;
  const std::string name = uniqueName();
  // A new file, never the temporary file linked in: that one would take the
  // input's mode while its name still stands in the temporary directory,
  // and a file kept private by its own directory would be readable there.
  const int fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM || errno == EROFS ? Rename::Impossible : Rename::Failed;
  }
  Rename result = Rename::Failed;
  // The owner first: changing it clears set-user-ID and set-group-ID bits.
  if (fchown(fd, input.st_uid, input.st_gid) != 0 || fchmod(fd, input.st_mode & 07777) != 0) {
    result = Rename::Impossible;
  } else {
    copyAttributes(inputFd, fd);
    const bool written = copyRange(source, 0, fd, 0, size) && flushToDisk(fd);
    // No room for a second copy: the copy into the file itself needs none.
    if (!written && (errno == ENOSPC || errno == EDQUOT)) result = Rename::Impossible;
    if (written) {
      if (!atPathIs(directory, base, pinned)) {
        result = Rename::Changed;
      } else if (renameat(directory, name.c_str(), directory, base.c_str()) == 0) {
        close(fd);
        flushToDisk(directory);
        return Rename::Done;
      }
    }
  }
  close(fd);
  unlinkat(directory, name.c_str(), 0);
  return result;
}

}  // namespace

Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source) {
  FileState now;
  FileState result;
  if (!stateOf(input, now) || !unchanged(now, pinned)) return Replacement::Changed;
  if (!stateOf(source, result)) return Replacement::Failed;

  const std::string real = followLinks(path);
  const size_t slash = real.rfind('/');
  const std::string directoryPath = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  const int directory = open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return Replacement::Failed;
  if (base.empty() || !atPathIs(directory, base, pinned)) {
    close(directory);
    return Replacement::Changed;
  }
  // Only a user who may write the file may replace it; the handle is the
  // fallback's way in as well.
  const int writer = openat(directory, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  FileState opened;
  if (writer < 0 || !stateOf(writer, opened) || !sameFile(opened, pinned)) {
    const bool changed = writer >= 0;
    if (writer >= 0) close(writer);
    close(directory);
    return changed ? Replacement::Changed : Replacement::Failed;
  }
  struct stat inputInfo;
  fstat(static_cast<int>(input), &inputInfo);

  Replacement outcome = Replacement::Failed;
  switch (renameOver(directory, base, pinned, static_cast<int>(input), inputInfo, static_cast<int>(source), result.size)) {
    case Rename::Done:
      outcome = Replacement::Replaced;
      break;
    case Rename::Changed:
      outcome = Replacement::Changed;
      break;
    case Rename::Failed:
      break;
    case Rename::Impossible:
      if (copyInto(writer, static_cast<int>(source), result.size)) outcome = Replacement::Replaced;
      break;
  }
  close(writer);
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

bool deleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool isEmptyRegularFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace platform
