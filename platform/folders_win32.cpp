#include "platform/folders.h"

#include <windows.h>

#include "platform/paths_win32.h"

namespace platform {

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// A reparse point (a symbolic link, a junction) is never followed.
EntryKind kindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Other;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::RegularFile;
}

}  // namespace

bool readFolder(const std::string& path, std::vector<FolderEntry>& entries, int& error) {
  // The pattern is as long as the folder's path and more: a long one goes
  // through the \\?\ form like any other path.
  WIN32_FIND_DATAW found;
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
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

}  // namespace platform
