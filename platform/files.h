// Files: their identity and state, opening, locking, creating and deleting
// them.
#ifndef QUILLORN_PLATFORM_FILES_H
#define QUILLORN_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "result/result.h"

namespace platform {

/// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = intptr_t;
const FileHandle kNoFile = -1;

/// A file as the run opens, checks and replaces it: a name in an open
/// folder, never a path resolved again. Where no folder could be opened
/// for it (a file reached through /dev/fd after its name was removed),
/// `folder` is kNoFile and `name` is a path, opened as given.
struct FileInFolder {
  FileHandle folder = kNoFile;  // POSIX: a descriptor; Windows: a handle (not owned here)
  std::string folderPath;       // the folder's path, for messages (Windows: also to open by)
  std::string name;             // the file's name in `folder`: one component
  std::string givenPath;        // a path the user gave, which must still name the
                                // file at each check; empty under /S
};

/// Which file it is (device and inode; volume serial and file index) and
/// what it looks like now.
struct FileState {
  uint64_t device = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds (Windows: 100 ns units)
  uint64_t links = 0;
  bool regular = false;
  int64_t statusChanged = 0;  // POSIX: ctime in nanoseconds, which no write escapes
                              // (Windows: 0)
};

/// Whether two states are of one and the same file (device and index).
bool sameFile(const FileState& a, const FileState& b);
/// Same file, same size, same modification time and status change time.
bool unchanged(const FileState& a, const FileState& b);

/// @returns true if the paths `a` and `b` both name one and the same
/// existing file (hard links, symbolic links, letter case on a
/// case-insensitive volume); false if either is missing, they differ, or it
/// cannot be told. sameFile compares two states already taken.
bool pathsNameSameFile(const std::string& a, const std::string& b);

/// The state of the open file `handle`, or the system's error where it
/// cannot be read (InputReadFailed, naming nothing).
Result<FileState> stateOf(FileHandle handle);
/// The state of the file that `path` names now (links followed), or the
/// system's error (InputReadFailed, naming nothing).
Result<FileState> stateOf(const std::string& path);

void closeFile(FileHandle handle);

/// Reads exactly `length` bytes at `offset` of `file`, leaving its position
/// (where a stream on it reads next) as it was. @returns false on an error
/// or an early end.
bool readAllAt(FileHandle file, char* data, size_t length, uint64_t offset);

/// Reads up to `length` bytes at `offset` of the regular file under the C
/// runtime stream `file`, past its buffer and leaving its position.
/// @returns how many were read, short of `length` only at the file's end;
/// or the system's error (InputReadFailed, naming nothing).
Result<uint32_t> readUpToAt(std::FILE* file, unsigned char* data, uint32_t length, uint64_t offset);

/// Writes all `length` bytes of `data` at `offset` of `file`, leaving its
/// position as it was. @returns false on an error.
bool writeAllAt(FileHandle file, const char* data, size_t length, uint64_t offset);

/// Makes `file` exactly `length` bytes long. @returns false on an error.
bool truncateFile(FileHandle file, uint64_t length);

/// Flushes what was written to `file` to the disk. @returns false on an
/// error; POSIX: a file system that cannot flush counts as flushed.
bool flushToDisk(FileHandle file);

/// A C runtime stream (binary) on a duplicate of `handle`, at its current
/// position; `mode` is "rb" or "wb" (which does not truncate). Closing the
/// stream leaves `handle` open, never null. A failure is InputNotOpened,
/// naming nothing, with the system's error; a caller that means another
/// file says its own message with that error.
Result<std::FILE*> openStream(FileHandle handle, const char* mode);

/// Whether something (a link too) has the name of `file` in its folder;
/// where nothing has, InputNotFound, naming nothing, with the system's
/// error of the look.
Result<> existsInFolder(const FileInFolder& file);

/// The length of `file` if it is a regular file; a failure (NotRegularFile,
/// with the system's error where fstat failed) for a pipe, a device or a
/// file whose size cannot be read.
Result<uint64_t> regularFileSize(std::FILE* file);

/// @returns true if `path` names a pipe, a FIFO or a socket (POSIX; links
/// followed, so /dev/stdout on a pipe too): a file that cannot seek back.
bool namesPipe(const std::string& path);

/// @returns true if `path` names a terminal (POSIX; links followed, so
/// /dev/stdout on a terminal too): a file that cannot seek back either.
/// False for anything else, and where the device cannot be opened.
bool namesTerminal(const std::string& path);

/// @returns true if `path` is one of the device names that Windows keeps in
/// every folder (NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, whatever
/// the extension); never on POSIX, where a device is a file of its own.
bool namesDevice(const std::string& path);

/// Opens `file` for reading without waiting for a writer, should it be a
/// FIFO: a C runtime stream, never null. The failures name nothing:
/// NotRegularFile where the name itself (not a link to one, such as
/// /dev/stdin) is a FIFO; ReplacedByLink where a name in a folder is a link
/// (a reparse point) or the file lies outside the folder; else
/// InputNotOpened with the system's error of the call that failed.
Result<std::FILE*> openWithoutWaiting(const FileInFolder& file);

/// @returns true if the file at `path` was deleted; false if it was missing
/// or could not be deleted.
bool deleteFile(const std::string& path);

/// The state of the file that `file`'s name is now, a name in a folder
/// never followed as a link; a failure where nothing has the name.
Result<FileState> stateInFolder(const FileInFolder& file);

/// A second handle on the open file `handle`, to be closed on its own (not
/// inherited by programs started later). @returns kNoFile on failure.
FileHandle duplicateHandle(FileHandle handle);

}  // namespace platform

// The owner of an open file needs closeFile, above.
#include "platform/handle.h"

namespace platform {

/// An input open and locked: closing `handle` ends the lock; `state` was
/// taken once the lock was held.
struct LockedFile {
  UniqueHandle handle;
  FileState state;
};

/// Opens `file` for reading (without waiting for a writer, should it be a
/// FIFO) and, if it is a regular file, holds an exclusive lock on it until
/// the handle is closed. A lock held by another program is waited for at
/// most `waitMilliseconds` (0: not at all), then InputBusy. After a wait
/// the name may be of a new file (another run replaced it): then that one
/// is opened and locked instead. A name in a folder is never followed as a
/// link (Windows: a reparse point), and the file opened must lie in the
/// folder: ReplacedByLink. Anything but a regular file: NotRegularFile.
/// Any other failure: InputNotOpened, with the system's error of the call
/// that failed. The Report names nothing; the caller names the input.
Result<LockedFile> openLockedInput(const FileInFolder& file, unsigned waitMilliseconds);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FILES_H
