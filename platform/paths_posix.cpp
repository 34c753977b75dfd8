#include "platform/paths.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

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

bool pathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace platform
