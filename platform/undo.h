// What /U needs from the system: the backup beside a file, compared with
// the file without writing anything, and put back in one step.
#ifndef QUILLORN_PLATFORM_UNDO_H
#define QUILLORN_PLATFORM_UNDO_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/handle.h"
#include "result/result.h"

namespace platform {

/// What lies where FILE.bak would be.
enum class BackupFound {
  None,      // nothing of that name
  File,      // a regular file
  NotAFile,  // a folder, a symbolic link, a device: never followed
};

/// What findBackup found, and where.
struct FoundBackup {
  BackupFound found;
  std::string file;         // the path of the real file, to open
  std::string backup;       // the path of FILE.bak, to open
  std::string shownBackup;  // FILE.bak qualified
};

/// FILE.bak of the file at `path`, beside its real file (the file a
/// symbolic link `path` ends in), where /B makes it. None also where the
/// folder cannot be looked at.
FoundBackup findBackup(const std::string& path);

/// A backup open for reading, and its state when opened.
struct OpenedBackup {
  UniqueHandle handle;
  FileState state;
};

/// Opens the regular file `path` for reading without following a symbolic
/// link, and takes its state. A failure (a link, a folder, a missing file)
/// is NotFromBackup, naming nothing, with the system's error where a call
/// failed.
Result<OpenedBackup> openBackup(const std::string& path);

/// What putBack did.
enum class PutBack {
  Done,     // `backup` now is `file`, and the folder is flushed to disk
  Changed,  // either file is no longer as pinned: both are left as they are
  Failed,   // the system refused: both are left as they are
};

/// What putBack did, and the system's error behind Failed (else 0); and,
/// where the caller flushes the folder itself, the folder, open (empty
/// where it cannot be opened, and on Windows).
struct PutBackOutcome {
  PutBack route;
  int systemError = 0;
  UniqueHandle folder;
};

/// Puts the backup `backup` (open as `backupOpen`, still the unchanged file
/// `backupPinned`) in the place of `file` (open and locked as `fileOpen`,
/// still the unchanged `filePinned`) in one step, so that at every moment
/// `file` names either its old content or the backup's, and FILE.bak is
/// gone; then flushes the folder (Windows: the move is written through)
/// before it returns. With `leaveFolderFlush`, POSIX leaves that flush to
/// the caller: Done comes with the folder, open, and the put-back is
/// durable only after flushPutBackFolder of it; Windows has none to give,
/// the move flushed. Takes both handles and
/// closes them: POSIX after the rename, so that the lock on `file` is held
/// to the end; Windows before the move that replaces, which no open file
/// allows.
PutBackOutcome putBack(const std::string& backup, UniqueHandle backupOpen, const FileState& backupPinned,
                       const std::string& file, UniqueHandle fileOpen, const FileState& filePinned,
                       bool leaveFolderFlush = false);

/// Makes the put-backs into `folder` (as putBack left it) durable; a
/// failure with the system's error of the flush (Windows: never).
Result<> flushPutBackFolder(FileHandle folder);

/// A C runtime stream that writes nothing: every byte written to it (at its
/// position, which seeks move) is compared with the byte at that position
/// of the file `against`. Bytes past the first 8 must be written once each
/// (the first 8, the header, may be written again). POSIX: compared as
/// they are written; Windows: through a temporary file that goes with this
/// object.
class CComparingStream {
 public:
  struct State;
  explicit CComparingStream(FileHandle against);
  CComparingStream(const CComparingStream&) = delete;
  CComparingStream& operator=(const CComparingStream&) = delete;
  ~CComparingStream();

  /// The stream to write, which its writer closes. A write fails once a
  /// byte differs. @returns null if it cannot be made.
  std::FILE* open();

  /// After the stream was closed: true if what was written is exactly the
  /// file's content, in length too.
  bool matches();

 private:
  std::unique_ptr<State> state;
};

}  // namespace platform

#endif  // QUILLORN_PLATFORM_UNDO_H
