#include "platform/replace.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/copy.h"
#include "platform/files_win32.h"
#include "platform/handle.h"
#include "platform/interrupts_win32.h"
#include "platform/owned_file.h"
#include "platform/paths.h"
#include "platform/paths_win32.h"
#include "platform/system_error.h"
#include "platform/taken.h"

namespace platform {

namespace {

bool pathIs(const std::string& path, const FileState& pinned) {
  FileState named;
  return platform::taken(stateOf(path), named) && sameFile(named, pinned);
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
  if (!realPathOf(input, std::string(), now) || now == target || pathExists(target).ok()) return;
  MoveFileExW(systemPath(now).c_str(), systemPath(target).c_str(), 0);
}

}  // namespace

namespace {

// The folder (with its backslash) and name of the real file open as `file`,
// which `path` (if not empty) names too: where the system cannot name an
// open file (a long path), the path stands in for it.
bool realPlaceOf(HANDLE file, const std::string& path, std::string& directory, std::string& name) {
  std::string real;
  if (!realPathOf(file, path, real)) return false;
  const size_t slash = real.find_last_of('\\');
  if (slash == std::string::npos || slash + 1 == real.size()) return false;
  directory = real.substr(0, slash + 1);
  name = real.substr(slash + 1);
  return true;
}

// The same for the file that `path` names now.
bool realPlaceOf(const std::string& path, std::string& directory, std::string& name) {
  const UniqueHandle file(fromHandle(CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  return file && realPlaceOf(asHandle(file.get()), path, directory, name);
}

std::string keptName(const std::string& name) { return ".qui-" + name + ".tmp"; }

// Whether `path` names a file itself: no folder, no link or junction.
bool isFileAt(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// FILE.bak claimed before anything of the input moves: an empty file of
// this run, made exclusively, which only the move of the input's bytes may
// replace. A name the folder cannot take (too long for it, a folder that
// takes no new file) is found here, while the input is still whole. Until it is taken
// an interrupt removes it, and so does the end of its scope.
class CBackupClaim {
 public:
  CBackupClaim() = default;
  CBackupClaim(const CBackupClaim&) = delete;
  CBackupClaim& operator=(const CBackupClaim&) = delete;
  ~CBackupClaim() { drop(); }

  /// Makes `name` in `folderPath`. @returns Replaced if it was made,
  /// BackupExists where a file of that name exists, BackupNotMade where
  /// none can be made.
  Replacement claim(const std::string& folderPath, const std::string& name) {
    UniqueHandle noFolder;
    if (!owned.create(noFolder, folderPath, name)) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Replacement::BackupExists
                                                                          : Replacement::BackupNotMade;
    }
    claimed = true;
    if (!platform::taken(stateOf(owned.handle()), made)) {
      drop();
      return Replacement::BackupNotMade;
    }
    return Replacement::Replaced;
  }

  /// Right before the move over it, with interrupts held: the claim is
  /// closed (a handle on it would keep the move from replacing it).
  /// @returns true if its name still names the empty file made.
  bool release() {
    owned.letGo();
    FileState now;
    return platform::taken(stateOf(owned.path()), now) && sameFile(now, made) && now.size == 0;
  }

  /// The move replaced it: nothing of it is left to remove.
  void taken() { claimed = false; }

 private:
  // Removes the file made, exactly that file, and only while it is empty.
  void drop() {
    if (!claimed) return;
    claimed = false;
    CInterruptsHeld held;
    if (!owned.made() && !owned.takeBack(made)) return;
    FileState now;
    if (!platform::taken(stateOf(owned.handle()), now) || now.size != 0) {
      owned.letGo();
      return;
    }
    owned.discard();
  }

  COwnedFile owned;
  bool claimed = false;  // made, until it is taken or dropped
  FileState made;
};

// A copy of the input (`input` at `path`, `size` bytes) as FILE.bak beside
// it, with its times and attributes, flushed, under a name of its own that
// an interrupt removes, and only then moved into place, never over a file.
// Nothing of the input has been written yet, so a name the folder cannot
// take, or a full drive, only stops the run. @returns Replaced once it is
// there, BackupExists or BackupNotMade with nothing left.
Replacement makeBackupCopy(HANDLE input, const std::string& path, uint64_t size) {
  std::string directory;
  std::string name;
  if (!realPlaceOf(input, path, directory, name)) return Replacement::BackupNotMade;
  const std::string backupPath = directory + name + ".bak";
  UniqueHandle noFolder;
  COwnedFile copy;
  if (!copy.createUnique(noFolder, directory)) return Replacement::BackupNotMade;
  const HANDLE file = asHandle(copy.handle());
  FILETIME created;
  FILETIME accessed;
  FILETIME written;
  bool ok = copyRange(fromHandle(input), 0, copy.handle(), 0, size) &&
            GetFileTime(input, &created, &accessed, &written) &&
            SetFileTime(file, &created, &accessed, &written) && FlushFileBuffers(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (ok && GetFileInformationByHandle(input, &info)) {
    FILE_BASIC_INFO basic = {};
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = (info.dwFileAttributes & kept) != 0 ? info.dwFileAttributes & kept
                                                               : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  Replacement outcome = ok ? Replacement::Replaced : Replacement::BackupNotMade;
  {
    CInterruptsHeld held;
    if (ok &&
        !MoveFileExW(systemPath(copy.path()).c_str(), systemPath(backupPath).c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      outcome = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Replacement::BackupExists
                                                                             : Replacement::BackupNotMade;
    }
    if (outcome != Replacement::Replaced) {
      copy.discard();
    } else {
      copy.committed();
    }
  }
  return outcome;
}

}  // namespace

static Replacement replaceFileRoute(const FileInFolder& file, FileHandle input, const FileState& pinned,
                        FileHandle source, CopyInto copyInto, bool backup) {
  const std::string path = pathOf(file);
  FileState now;
  FileState result;
  if (!platform::taken(stateOf(input), now) || !unchanged(now, pinned) || !pathIs(path, pinned)) return Replacement::Changed;
  if (!platform::taken(stateOf(source), result)) return Replacement::Failed;
  if (!mayWrite(path)) return Replacement::Failed;
  if (backup) {
    const Replacement made = makeBackupCopy(asHandle(input), path, pinned.size);
    if (made != Replacement::Replaced) return made;
  }
  // Held until the copy has ended: an interrupt never leaves the input
  // marked unfinished.
  CInterruptsHeld held;
  Replacement outcome = Replacement::Failed;
  // The last check, against the pinned state: the copy makes it right
  // before its first write, after its own reading, and reserves the room
  // only then (see the POSIX half).
  const LastCheck stillPinned = [&]() {
    FileState again;
    return platform::taken(stateOf(input), again) && unchanged(again, pinned) && pathIs(path, pinned);
  };
  const Reserve room = [&]() { return reserve(asHandle(input), path, pinned.size, result.size); };
  if (!stillPinned()) {
    outcome = Replacement::Changed;
  } else {
    switch (copyInto(input, input, source, result.size, stillPinned, room)) {
      case CopyOutcome::Copied:
        outcome = pathIs(path, pinned) ? Replacement::Replaced : Replacement::Changed;
        break;
      case CopyOutcome::Changed:
        outcome = Replacement::Changed;
        break;
      case CopyOutcome::Failed:
        break;
    }
  }
  // What did not go into the input is the result the message names: from
  // here on an interrupt keeps it.
  if (outcome != Replacement::Replaced) forgetOnInterrupt(asHandle(source));
  return outcome;
}

Result<InputPlace> createKeptResult(const FileInFolder& place, COwnedFile& kept) {
  const Report refused{MessageId::TempFileNotCreated, std::string()};
  const std::string path = pathOf(place);
  std::string directory;
  std::string name;
  if (!realPlaceOf(path, directory, name)) return refused;
  const std::string made = directory + keptName(name);
  UniqueHandle noFolder;
  bool created = kept.create(noFolder, directory, keptName(name));
  // The input's lock is held and the input is whole: a file of that name
  // is a dead run's, cut or finished, and no one's result.
  if (!created && isFileAt(made) && DeleteFileW(systemPath(made).c_str())) {
    created = kept.create(noFolder, directory, keptName(name));
  }
  if (!created) return failureNow(MessageId::TempFileNotCreated);
  return InputPlace{name, place.givenPath.empty() ? path : place.givenPath};
}

std::string keptResultOf(const FileInFolder& file) {
  const std::string path = pathOf(file);
  std::string directory;
  std::string name;
  if (!realPlaceOf(path, directory, name)) return std::string();
  const std::string kept = directory + keptName(name);
  const DWORD attributes = GetFileAttributesW(systemPath(kept).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string();
  return kept;
}

bool renameToKeptResult(COwnedFile& beside, const InputPlace& at) {
  const std::string name = keptName(at.name);
  const std::string kept = beside.folderPath() + name;
  // Renamed through its handle, which an interrupt deletes it through.
  const std::wstring wide = systemPath(kept);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (wide.size() + 1) * sizeof(wchar_t));
  FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // A file of that name is a dead run's (see createKeptResult): replaced.
  rename->ReplaceIfExists = isFileAt(kept) ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  CInterruptsHeld held;
  if (!SetFileInformationByHandle(asHandle(beside.handle()), FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  beside.renamed(name);
  return true;
}

Result<> writeBackRefusal(const FileInFolder& file, FileHandle) {
  const std::wstring name = systemPath(pathOf(file));
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failureNow(MessageId::InputNotWritable);
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return Report{MessageId::InputNotWritable, std::string(), ERROR_ACCESS_DENIED};
  }
  // A holder that shares the file for reading only lets nobody write it.
  const UniqueHandle probe(fromHandle(CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!probe) {
    const DWORD error = GetLastError();
    return Report{MessageId::InputNotWritable, std::string(),
                  error != 0 ? static_cast<int>(error) : ERROR_ACCESS_DENIED};
  }
  return succeeded();
}

static BackupPlace backupPlaceAt(const FileInFolder& file, std::string& backupPath) {
  const std::string path = pathOf(file);
  std::string directory;
  std::string name;
  if (!realPlaceOf(path, directory, name)) {
    backupPath = path + ".bak";
    return BackupPlace::Unusable;
  }
  backupPath = directory + name + ".bak";
  if (GetFileAttributesW(systemPath(backupPath).c_str()) != INVALID_FILE_ATTRIBUTES) return BackupPlace::Exists;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? BackupPlace::Free : BackupPlace::Unusable;
}

BackupSpot backupPlaceOf(const FileInFolder& file) {
  BackupSpot spot;
  spot.place = backupPlaceAt(file, spot.path);
  return spot;
}

Result<InputPlace> createFileBeside(const FileInFolder& place, FileHandle input, const FileState& pinned,
                                    COwnedFile& beside) {
  const Report refused{MessageId::TempFileNotCreated, std::string()};
  const std::string path = pathOf(place);
  // A second link would keep the old content, and be cut from the new.
  if (pinned.links != 1) return refused;
  // The folder of the real file, cut from the WTF-8 form, where no byte of
  // a multi-byte character is a backslash (in CP932 the second byte of 表
  // or ソ is).
  std::string real;
  if (!realPathOf(asHandle(input), path, real)) return refused;
  const size_t slash = real.find_last_of('\\');
  if (slash == std::string::npos || slash + 1 == real.size()) return refused;
  if (!pathIs(real, pinned) || !mayWrite(real)) return refused;
  const std::string directory = real.substr(0, slash + 1);
  UniqueHandle noFolder;
  if (!beside.createUnique(noFolder, directory)) return failureNow(MessageId::TempFileNotCreated);
  return InputPlace{real.substr(slash + 1), place.givenPath.empty() ? path : place.givenPath};
}

static Replacement replaceBesideRoute(COwnedFile& beside, const InputPlace& at, FileHandle input,
                                  const FileState& pinned, bool backup) {
  const std::string target = beside.folderPath() + at.name;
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
  if (!SetFileInformationByHandle(asHandle(beside.handle()), FileBasicInfo, &basic, sizeof basic)) {
    return Replacement::Impossible;
  }
  FileState made;
  if (!FlushFileBuffers(asHandle(beside.handle())) || !platform::taken(stateOf(beside.handle()), made)) {
    return Replacement::Failed;
  }

  // With /B, FILE.bak is claimed first: ReplaceFileW moves the input there
  // itself, over the empty file of this run, so that its bytes are never
  // under a name of ours alone.
  CBackupClaim claim;
  const std::string backupPath = target + ".bak";
  if (backup) {
    const Replacement claimed = claim.claim(beside.folderPath(), at.name + ".bak");
    if (claimed != Replacement::Replaced) return claimed;
  }

  CInterruptsHeld held;
  // The last check, after everything else: the path as given and the real
  // path still name the locked file, and nothing wrote to it.
  FileState now;
  if (!platform::taken(stateOf(input), now) || !unchanged(now, pinned) || !pathIs(at.givenPath, pinned) ||
      !pathIs(target, pinned)) {
    return Replacement::Changed;
  }
  // A file put where the claim was is never replaced.
  if (backup && !claim.release()) return Replacement::BackupExists;
  // ReplaceFileW moves the file by its name: no handle of ours holds it.
  beside.letGo();
  // It gives the new file the input's attributes and access control; with
  // no flags, one it cannot merge refuses the move, and the copy into the
  // input keeps them all.
  if (ReplaceFileW(systemPath(target).c_str(), systemPath(beside.path()).c_str(),
                   backup ? systemPath(backupPath).c_str() : nullptr, 0, nullptr, nullptr)) {
    claim.taken();
    beside.committed();
    return Replacement::Replaced;
  }
  // A ReplaceFileW that moved the input to FILE.bak and then could not
  // move the result in (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) has taken the
  // claim: the input goes back below, and the claim's name is free again.
  if (backup && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) claim.taken();
  // Refused, as when a holder of the input lacks delete sharing: the file
  // beside is opened again (the same one, or none) for the copy into the
  // input.
  restoreInput(asHandle(input), target);
  if (!beside.takeBack(made)) return Replacement::Failed;
  return pathIs(target, pinned) ? Replacement::Impossible : Replacement::Failed;
}

// The routes' own returns are many; the error behind one that is not
// Replaced is the system's as the route left it.
ReplaceOutcome replaceWithFileBeside(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                     const FileState& pinned, bool backup) {
  const Replacement route = replaceBesideRoute(beside, place, input, pinned, backup);
  return ReplaceOutcome{route, route == Replacement::Replaced ? 0 : lastSystemError().code};
}

// One file at a time: the whole replacement comes after the file's own flush.
ReplaceOutcome prepareFileBeside(COwnedFile&, FileHandle) { return ReplaceOutcome{Replacement::Replaced, 0}; }

ReplaceOutcome swapInFileBeside(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                const FileState& pinned, bool backup) {
  return replaceWithFileBeside(beside, place, input, pinned, backup);
}

ReplaceOutcome replaceFile(const FileInFolder& file, FileHandle input, const FileState& pinned,
                           FileHandle source, CopyInto copyInto, bool backup) {
  const Replacement route = replaceFileRoute(file, input, pinned, source, copyInto, backup);
  return ReplaceOutcome{route, route == Replacement::Replaced ? 0 : lastSystemError().code};
}

}  // namespace platform
