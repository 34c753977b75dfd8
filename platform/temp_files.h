// The temporary file that /O writes its result into where no file beside
// the input can take its place.
#ifndef QUILLORN_PLATFORM_TEMP_FILES_H
#define QUILLORN_PLATFORM_TEMP_FILES_H

#include <string>

#include "platform/files.h"
#include "platform/handle.h"

namespace platform {

/// Owns a new file in the temporary directory from create() on: the file
/// goes at the end of its scope, and with an interrupt, unless keep() was
/// called. It is used only through its handle, never reopened by name.
class CTempFile {
 public:
  CTempFile() = default;
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;
  /// Deletes the file unless it is kept (only while its name still names
  /// the file open), then closes it.
  ~CTempFile();

  /// Creates a new, empty, uniquely named file "qui….tmp" in the temporary
  /// directory (TMPDIR or /tmp; Windows: GetTempPath), readable only by its
  /// owner, open for reading and writing. @returns false if no file could
  /// be made; the system's error is then the last one.
  bool create();

  /// The file stays where it is, past the run and any interrupt: it holds
  /// the only whole result, and the report names it.
  void keep();

  const std::string& path() const { return filePath; }
  FileHandle handle() const { return file.get(); }

 private:
  std::string filePath;  // qualified
  UniqueHandle file;
  bool kept = false;
};

}  // namespace platform

#endif  // QUILLORN_PLATFORM_TEMP_FILES_H
