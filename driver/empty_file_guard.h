#ifndef QUILLORN_DRIVER_EMPTY_FILE_GUARD_H
#define QUILLORN_DRIVER_EMPTY_FILE_GUARD_H

#include <string>

#include "platform/files.h"

/// At the end of its scope, deletes the file at the watched path if it is
/// the regular file that this run opened there (watch) and it is still zero
/// bytes long: what a run that failed before writing anything leaves
/// behind. A file the run never opened, a link, a device or a longer file
/// is never touched.
class CEmptyFileGuard {
 public:
  explicit CEmptyFileGuard(const std::string& path) : path(path) {}
  CEmptyFileGuard(const CEmptyFileGuard&) = delete;
  CEmptyFileGuard& operator=(const CEmptyFileGuard&) = delete;
  ~CEmptyFileGuard();

  /// The run opened `opened` at the watched path.
  void watch(const platform::FileState& opened) {
    this->opened = opened;
    watching = true;
  }

 private:
  std::string path;
  platform::FileState opened;
  bool watching = false;
};

#endif  // QUILLORN_DRIVER_EMPTY_FILE_GUARD_H
