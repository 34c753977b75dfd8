// An owner for an open file of the system, so that no way out of a function
// forgets to close it.
#ifndef QUILLORN_PLATFORM_HANDLE_H
#define QUILLORN_PLATFORM_HANDLE_H

#include "platform/files.h"

namespace platform {

/// Owns an open file (kNoFile: none) and closes it at the end of its scope.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(FileHandle handle) : held(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : held(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { closeFile(held); }

  FileHandle get() const { return held; }
  explicit operator bool() const { return held != kNoFile; }

  /// Gives the file up without closing it.
  FileHandle release() {
    const FileHandle given = held;
    held = kNoFile;
    return given;
  }

  /// Closes the file held, if any, and holds `handle` instead.
  void reset(FileHandle handle = kNoFile) {
    closeFile(held);
    held = handle;
  }

 private:
  FileHandle held = kNoFile;
};

}  // namespace platform

#endif  // QUILLORN_PLATFORM_HANDLE_H
