/*
 * Opens and lists folders through Win32 and finds the folder that holds a user's file. Folder
 * handles serve to hold a folder and to check where another lies; entries are listed and
 * subfolders opened by path. Because of that, openFolderIn checks what it opened afterwards,
 * against the parent's handle. placeOfPath asks the open file for its real path and cuts the
 * folder from it. The static helpers hand back system error codes, which the public functions turn
 * into reports.
 */
#include "platform/folders.h"

#include <windows.h>

#include "platform/files_win32.h"
#include "platform/paths_win32.h"

namespace platform {

// A link to a directory carries the directory attribute itself, so it counts without its target
// being looked at.
bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// A reparse point (a symbolic link, a junction) is never followed.
EntryKind kindOf(DWORD attributes) {
  // Has to come first: a junction has the directory attribute too and would otherwise pass for a
  // Folder that a walk enters.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Other;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::RegularFile;
}

}  // namespace

namespace {

// Held open while the walk is below it; no one may delete or rename it
// meanwhile (no FILE_SHARE_DELETE).
HANDLE openFolderHandle(const std::string& path, DWORD flags) {
  // Access to the attributes is enough, since the entries are read by path and not through this
  // handle. Backup semantics let CreateFileW open a directory.
  return CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

}  // namespace

static bool openFolderInto(const std::string& path, UniqueHandle& folder, int& error) {
  folder.reset(fromHandle(openFolderHandle(path, 0)));
  error = folder ? 0 : static_cast<int>(GetLastError());
  return static_cast<bool>(folder);
}

// Link also stands for a folder that turned out to lie outside its parent.
enum class FolderOpen { Opened, Link, Failed };

static FolderOpen openFolderInto(FileHandle parent, const std::string& parentPath, const std::string& name,
                                 UniqueHandle& folder, int& error) {
  // The path is resolved anew from its start, so a component above `name` may have been replaced.
  // The flag covers the last component; liesIn below covers the others.
  folder.reset(fromHandle(openFolderHandle(joinPath(parentPath, name), FILE_FLAG_OPEN_REPARSE_POINT)));
  if (!folder) {
    error = static_cast<int>(GetLastError());
    return FolderOpen::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(asHandle(folder.get()), &info)) {
    // Saved before the reset, since closing the handle may change the last error.
    error = static_cast<int>(GetLastError());
    folder.reset();
    return FolderOpen::Failed;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      !liesIn(asHandle(folder.get()), asHandle(parent))) {
    folder.reset();
    return FolderOpen::Link;
  }
  // Backup semantics open plain files as well, so the type has to be tested here. No system call
  // has failed at this point, hence the error code set by hand.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    folder.reset();
    error = ERROR_DIRECTORY;
    return FolderOpen::Failed;
  }
  return FolderOpen::Opened;
}

// Begins with the place that has no folder, so each early return leaves a usable result. A path
// that names a folder ends that way too, because the open below has no backup semantics.
static void placeOfPathInto(const std::string& path, UniqueHandle& folder, FileInFolder& file) {
  folder.reset();
  file = FileInFolder();
  file.name = path;
  file.givenPath = path;
  // The real file's folder, from the file itself (links and junctions
  // resolved), cut from the WTF-8 form, where no byte of a multi-byte
  // character is a backslash.
  const UniqueHandle named(fromHandle(CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr)));
  std::string real;
  if (!named || !realPathOf(asHandle(named.get()), path, real)) return;
  const size_t slash = real.find_last_of('\\');
  // Without a name after the last backslash there is no file to place in a folder.
  if (slash == std::string::npos || slash + 1 == real.size()) return;
  // The backslash stays on: \\?\C:\f has to give the root \\?\C:\, as \\?\C: would name the volume
  // and not a folder.
  folder.reset(fromHandle(openFolderHandle(real.substr(0, slash + 1), 0)));
  if (!folder) return;
  file.folder = folder.get();
  file.folderPath = real.substr(0, slash + 1);
  file.name = real.substr(slash + 1);
}

static bool readFolderInto(const std::string& path, std::vector<FolderEntry>& entries, int& error) {
  // The pattern is as long as the folder's path and more: a long one goes
  // through the \\?\ form like any other path.
  WIN32_FIND_DATAW found;
  // This call already delivers the first entry, so the loop takes `found` before it asks for the
  // next.
  const HANDLE search = FindFirstFileW(systemPath(joinPath(path, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  bool read = true;
  for (;;) {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(FolderEntry{wtf8From(name), kindOf(found.dwFileAttributes)});
    if (!FindNextFileW(search, &found)) {
      const DWORD last = GetLastError();
      // Running out of entries is the normal end. After another error the entries read so far are
      // kept and the read counts as failed.
      if (last != ERROR_NO_MORE_FILES) {
        error = static_cast<int>(last);
        read = false;
      }
      break;
    }
  }
  FindClose(search);
  return read;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  // Windows takes both slashes as separators, so either one at the end is enough.
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

Result<UniqueHandle> openFolder(const std::string& path) {
  UniqueHandle folder;
  int error = 0;
  if (!openFolderInto(path, folder, error)) return Report{MessageId::FolderNotRead, std::string(), error};
  return folder;
}

Result<UniqueHandle> openFolderIn(FileHandle parent, const std::string& parentPath, const std::string& name) {
  UniqueHandle folder;
  int error = 0;
  switch (openFolderInto(parent, parentPath, name, folder, error)) {
    case FolderOpen::Opened:
      return folder;
    case FolderOpen::Link:
      return Report{MessageId::ReplacedByLink, std::string()};
    case FolderOpen::Failed:
      break;
  }
  return Report{MessageId::FolderNotRead, std::string(), error};
}

// The handle is not used: the search goes by `path`, which must therefore still name the open
// folder.
FolderRead readFolder(FileHandle, const std::string& path) {
  FolderRead read;
  int error = 0;
  if (!readFolderInto(path, read.entries, error)) read.read = Report{MessageId::FolderNotRead, std::string(), error};
  return read;
}

FolderPlace placeOfPath(const std::string& path) {
  FolderPlace place;
  // file.folder repeats the value that place.folder owns, and moving the place to the caller keeps
  // that value valid.
  placeOfPathInto(path, place.folder, place.file);
  return place;
}

}  // namespace platform
