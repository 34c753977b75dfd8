#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

bool isOptionArgument(const char* argument) {
  // "/O" and "/r" are options; "/home/me/in.swf" and a bare "/" are paths.
  return argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0';
}

bool takesManyInputs() { return true; }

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

bool messagesInShiftJis() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* c = codeset; *c != '\0'; ++c) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return name == "SHIFT_JIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS-31J";
}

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

bool createTempFile(std::string& path) {
  const char* directory = getenv("TMPDIR");
  std::string name = (directory != nullptr && directory[0] != '\0') ? directory : "/tmp";
  if (name.back() != '/') name += '/';
  name += "quiXXXXXX.tmp";

  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = mkstemps(buffer.data(), 4);
  if (fd < 0) return false;
  if (close(fd) != 0) {
    unlink(buffer.data());
    return false;
  }
  return qualifyPath(buffer.data(), path);
}

namespace {

bool writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool copyFileOver(const std::string& from, const std::string& to) {
  const int source = open(from.c_str(), O_RDONLY);
  if (source < 0) return false;
  // Writing into the existing file keeps its inode, mode and owner.
  const int target = open(to.c_str(), O_WRONLY | O_TRUNC);
  if (target < 0) {
    close(source);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!writeAll(target, buffer, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  // A failed flush to disk or close is a failed copy.
  if (ok && fsync(target) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (close(target) != 0) ok = false;
  close(source);
  return ok;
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
  off_t from = inputStart;
  off_t to = outputStart;
  KernelCopy outcome = KernelCopy::Whole;
  while (copied < length) {
    const uint64_t left = length - copied;
    const size_t ask = left < (uint64_t{1} << 30) ? static_cast<size_t>(left) : size_t{1} << 30;
    const ssize_t done = copy_file_range(fileno(input), &from, fileno(output), &to, ask, 0);
    if (done < 0) {
      if (errno == EINTR) continue;
      // These are the output's own failures, which reading and writing
      // would meet the same way; anything else (EXDEV, EINVAL, ENOSYS,
      // EOPNOTSUPP, EIO, ...) is left to the ordinary copy to meet or not.
      const bool full = errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
      outcome = full ? KernelCopy::OutputFailed : KernelCopy::Stopped;
      break;
    }
    if (done == 0) {  // the input ended early
      outcome = KernelCopy::Stopped;
      break;
    }
    copied += static_cast<uint64_t>(done);
  }
  // Both go on after the copied bytes; the seek drops what the input's
  // buffer read ahead.
  if (fseeko(output, outputStart + static_cast<off_t>(copied), SEEK_SET) != 0 ||
      fseeko(input, inputStart + static_cast<off_t>(copied), SEEK_SET) != 0) {
    return KernelCopy::OutputFailed;
  }
  return outcome;
}

bool deleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool isEmptyRegularFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace platform
