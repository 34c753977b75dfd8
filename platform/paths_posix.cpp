#include "platform/paths.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

Result<std::FILE*> openFile(const std::string& path, const char* mode) {
  std::FILE* stream = std::fopen(path.c_str(), mode);
  if (stream == nullptr) return Report{MessageId::InputNotOpened, std::string(), errno};
  return stream;
}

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

Result<std::string> qualifyPath(const std::string& path) {
  if (path.empty()) return Report{MessageId::PathNotResolved, path};
  // The current directory in front and nothing else: folding ".." as text
  // would name another file than the kernel opens when a directory on the
  // way is a symbolic link, and a trailing slash means "a directory".
  if (path[0] == '/') return path;
  const std::string cwd = currentDirectory();
  // Without a readable current directory the path is shown as given; it is
  // still opened as given, so it works all the same.
  return (cwd.empty() || cwd[0] != '/') ? path : cwd + "/" + path;
}

std::string pathToOpen(const std::string& given, const std::string& /*qualified*/) {
  // The kernel resolves what the user typed exactly as for any other
  // command, however deep the current directory is.
  return given;
}

Result<> pathExists(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return Report{MessageId::InputNotFound, std::string(), errno};
  return succeeded();
}

}  // namespace platform
