#ifndef QUILLORN_DRIVER_EMPTY_FILE_GUARD_H
#define QUILLORN_DRIVER_EMPTY_FILE_GUARD_H

#include <string>

/// At the end of its scope, deletes the file at the watched path if it is a
/// regular file of zero bytes: what a run that ended before writing anything
/// leaves behind. Devices, directories and longer files are never touched.
class CEmptyFileGuard {
 public:
  explicit CEmptyFileGuard(const std::string& path) : path(path) {}
  CEmptyFileGuard(const CEmptyFileGuard&) = delete;
  CEmptyFileGuard& operator=(const CEmptyFileGuard&) = delete;
  virtual ~CEmptyFileGuard();

 private:
  std::string path;
};

#endif  // QUILLORN_DRIVER_EMPTY_FILE_GUARD_H
