#include "platform/replace.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/files_win32.h"
#include "platform/handle.h"
#include "platform/interrupts_win32.h"
#include "platform/paths.h"
#include "platform/paths_win32.h"
#include "platform/temp_files_win32.h"

namespace platform {

namespace {

bool pathIs(const std::string& path, const FileState& pinned) {
  FileState named;
  return stateOf(path, named) && sameFile(named, pinned);
}

// Only a user who may write the file may replace it; the read-only
// attribute says no for everyone.
bool mayWrite(const std::string& path) {
  const std::wstring name = systemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const UniqueHandle probe(fromHandle(CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  return static_cast<bool>(probe);
}

// Room for `size` bytes in `file` (now `length` long, at `path`), its
// length and bytes untouched. An allocation below the end would cut the
// file, so only a larger result asks.
bool reserve(HANDLE file, const std::string& path, uint64_t length, uint64_t size) {
  if (size <= length) return true;
  FILE_ALLOCATION_INFO room = {};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room)) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
      error != ERROR_CALL_NOT_IMPLEMENTED) {
    return false;
  }
  // Where the system cannot reserve (wine cannot), the volume's free space
  // must hold the growth and a cluster more.
  std::string real;
  if (!realPathOf(file, path, real)) return false;
  const size_t slash = real.find_last_of('\\');
  if (slash == std::string::npos) return false;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(systemPath(real.substr(0, slash + 1)).c_str(), &available, nullptr, nullptr)) {
    return false;
  }
  return available.QuadPart >= size - length + 65536;
}

// A ReplaceFileW that failed after moving the input aside (the documented
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) has left it under a name of its own:
// it goes back to its path, which must be free.
void restoreInput(HANDLE input, const std::string& target) {
  std::string now;
  if (!realPathOf(input, std::string(), now) || now == target || pathExists(target)) return;
  MoveFileExW(systemPath(now).c_str(), systemPath(target).c_str(), 0);
}

}  // namespace

Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source, CopyInto copyInto) {
  FileState now;
  FileState result;
  if (!stateOf(input, now) || !unchanged(now, pinned) || !pathIs(path, pinned)) return Replacement::Changed;
  if (!stateOf(source, result)) return Replacement::Failed;
  if (!mayWrite(path)) return Replacement::Failed;
  // Held until the copy has ended: an interrupt never leaves the input
  // marked unfinished.
  CInterruptsHeld held;
  Replacement outcome = Replacement::Failed;
  if (!stateOf(input, now) || !unchanged(now, pinned) || !pathIs(path, pinned)) {
    outcome = Replacement::Changed;
  } else if (reserve(asHandle(input), path, now.size, result.size) && copyInto(input, source, result.size)) {
    outcome = Replacement::Replaced;
  }
  // What did not go into the input is the result the message names: from
  // here on an interrupt keeps it.
  if (outcome != Replacement::Replaced) forgetOnInterrupt(asHandle(source));
  return outcome;
}

bool createFileBeside(const std::string& path, FileHandle input, const FileState& pinned,
                      FileBeside& beside) {
  // A second link would keep the old content, and be cut from the new.
  if (pinned.links != 1) return false;
  // The folder of the real file, cut from the UTF-8 form, where no byte of
  // a multi-byte character is a backslash (in CP932 the second byte of 表
  // or ソ is).
  std::string real;
  if (!realPathOf(asHandle(input), path, real)) return false;
  const size_t slash = real.find_last_of('\\');
  if (slash == std::string::npos || slash + 1 == real.size()) return false;
  if (!pathIs(real, pinned) || !mayWrite(real)) return false;
  const std::string directory = real.substr(0, slash + 1);
  std::string made;
  HANDLE file;
  {
    CInterruptsHeld held;
    file = createNewFile(directory, ".qui", made);
    if (file != INVALID_HANDLE_VALUE) deleteOnInterrupt(file, made);
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  beside.handle.reset(fromHandle(file));
  beside.directory.reset();
  beside.directoryPath = directory;
  beside.name = made.substr(directory.size());
  beside.target = real;
  beside.inputPath = path;
  beside.path = made;
  return true;
}

Replacement replaceWithFileBeside(FileBeside& beside, FileHandle input, const FileState& pinned) {
  // The input's attributes (hidden, system, archive, not indexed) before
  // the move, as ReplaceFileW merges them, so that a ReplaceFileW that does
  // not (wine's) keeps them too; one that cannot be given leaves the copy.
  BY_HANDLE_FILE_INFORMATION inputInfo;
  if (!GetFileInformationByHandle(asHandle(input), &inputInfo)) return Replacement::Failed;
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic = {};  // times 0: left as they are
  basic.FileAttributes = (inputInfo.dwFileAttributes & kept) != 0 ? inputInfo.dwFileAttributes & kept
                                                                  : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(asHandle(beside.handle.get()), FileBasicInfo, &basic, sizeof basic)) {
    return Replacement::Impossible;
  }
  FileState made;
  if (!FlushFileBuffers(asHandle(beside.handle.get())) || !stateOf(beside.handle.get(), made)) {
    return Replacement::Failed;
  }

  CInterruptsHeld held;
  // The last check, after everything else: the path as given and the real
  // path still name the locked file, and nothing wrote to it.
  FileState now;
  if (!stateOf(input, now) || !unchanged(now, pinned) || !pathIs(beside.inputPath, pinned) ||
      !pathIs(beside.target, pinned)) {
    return Replacement::Changed;
  }
  // ReplaceFileW moves the file by its name: no handle of ours holds it.
  forgetOnInterrupt(beside.path);
  beside.handle.reset();
  // It gives the new file the input's attributes and access control; with
  // no flags, one it cannot merge refuses the move, and the copy into the
  // input keeps them all.
  if (ReplaceFileW(systemPath(beside.target).c_str(), systemPath(beside.path).c_str(), nullptr, 0, nullptr,
                   nullptr)) {
    return Replacement::Replaced;
  }
  // Refused, as when a holder of the input lacks delete sharing: the file
  // beside is opened again (the same one, or none) for the copy into the
  // input.
  restoreInput(asHandle(input), beside.target);
  UniqueHandle again(fromHandle(CreateFileW(systemPath(beside.path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr)));
  FileState reopened;
  if (!again || !stateOf(again.get(), reopened) || !sameFile(reopened, made)) return Replacement::Failed;
  deleteOnInterrupt(asHandle(again.get()), beside.path);
  beside.handle = std::move(again);
  return pathIs(beside.target, pinned) ? Replacement::Impossible : Replacement::Failed;
}

void discardFileBeside(FileBeside& beside) {
  if (!beside.handle) return;
  {
    CInterruptsHeld held;
    // Through the handle: exactly the file made, whatever its name is now.
    deleteThroughHandle(asHandle(beside.handle.get()));
    forgetOnInterrupt(beside.path);
  }
  beside.handle.reset();
}

void closeFileBeside(FileBeside& beside) {
  if (!beside.handle) return;
  {
    CInterruptsHeld held;
    forgetOnInterrupt(beside.path);
  }
  beside.handle.reset();
}

}  // namespace platform
