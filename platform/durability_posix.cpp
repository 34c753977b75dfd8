#include "platform/durability.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

// Kept free of the group's files: the standard streams, the walk's
// folders, the libraries, a temporary file.
const rlim_t kDescriptorsSpared = 128;
// A waiting file holds its input, itself and its folder open.
const rlim_t kDescriptorsPerFile = 4;

size_t raisedLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<size_t>(-1) / kDescriptorsPerFile;
  if (limit.rlim_cur <= kDescriptorsSpared) return 0;
  return static_cast<size_t>((limit.rlim_cur - kDescriptorsSpared) / kDescriptorsPerFile);
}

}  // namespace

size_t filesKeptOpenAtOnce() {
  static std::once_flag once;
  static size_t files = 0;
  std::call_once(once, [] { files = raisedLimit(); });
  return files;
}

std::vector<int> flushTogether(const std::vector<FileHandle>& files) {
  std::vector<int> errors(files.size(), 0);
  // The files of each file system, by its device.
  std::map<dev_t, std::vector<size_t>> byDevice;
  for (size_t at = 0; at < files.size(); ++at) {
    struct stat info;
    if (fstat(static_cast<int>(files[at]), &info) != 0) {
      errors[at] = errno;
      continue;
    }
    byDevice[info.st_dev].push_back(at);
  }
  for (const auto& device : byDevice) {
    if (syncfs(static_cast<int>(files[device.second.front()])) == 0) continue;
    for (size_t at : device.second) {
      if (fsync(static_cast<int>(files[at])) != 0 && errno != EINVAL) errors[at] = errno;
    }
  }
  return errors;
}

void flushFolder(FileHandle folder) {
  const int directory = openat(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  fsync(directory);
  close(directory);
}

}  // namespace platform
