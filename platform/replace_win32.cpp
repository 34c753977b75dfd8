#include "platform/replace.h"

#include <windows.h>

#include <string>

#include "platform/copy.h"
#include "platform/files_win32.h"
#include "platform/handle.h"
#include "platform/paths_win32.h"
#include "platform/temp_files_win32.h"

namespace platform {

namespace {

bool pathIs(const std::string& path, const FileState& pinned) {
  FileState named;
  return stateOf(path, named) && sameFile(named, pinned);
}

}  // namespace

Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source, CopyInto copyInto) {
  FileState now;
  FileState result;
  if (!stateOf(input, now) || !unchanged(now, pinned) || !pathIs(path, pinned)) return Replacement::Changed;
  if (!stateOf(source, result)) return Replacement::Failed;
  // Only a user who may write the file may replace it; the read-only
  // attribute says no for everyone.
  const std::wstring name = systemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return Replacement::Failed;
  {
    const UniqueHandle probe(fromHandle(CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!probe) return Replacement::Failed;
  }

  if (pinned.links == 1) {
    // ReplaceFileW moves a file of the same volume into place and gives it
    // the replaced file's attributes and access control. The folder is cut
    // from the UTF-8 form, where no byte of a multi-byte character is a
    // backslash (in CP932 the second byte of 表 or ソ is).
    const size_t slash = path.find_last_of("\\/");
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string newPath;
    UniqueHandle fresh(fromHandle(createNewFile(directory, newPath)));
    if (fresh) {
      // Each reason is read right after the call that failed.
      bool written = copyRange(source, 0, fresh.get(), 0, result.size);
      DWORD writeError = written ? NO_ERROR : GetLastError();
      if (written && !FlushFileBuffers(asHandle(fresh.get()))) {
        written = false;
        writeError = GetLastError();
      }
      fresh.reset();  // closed before it is moved into place
      if (written && pathIs(path, pinned) &&
          ReplaceFileW(name.c_str(), systemPath(newPath).c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                       nullptr)) {
        return Replacement::Replaced;
      }
      // The holder of a handle without delete sharing keeps ReplaceFileW
      // from moving the file: the copy into the input still can.
      DeleteFileW(systemPath(newPath).c_str());
      if (!pathIs(path, pinned)) return Replacement::Changed;
      // No room for a second copy: the copy into the file itself needs none.
      if (!written && writeError != ERROR_DISK_FULL && writeError != ERROR_HANDLE_DISK_FULL) {
        return Replacement::Failed;
      }
    }
  }
  return copyInto(input, source, result.size) ? Replacement::Replaced : Replacement::Failed;
}

// The new file beside the input is made by replaceFile here.
bool createFileBeside(const std::string&, FileHandle, const FileState&, FileBeside&) { return false; }

Replacement replaceWithFileBeside(FileBeside&, FileHandle, const FileState&) { return Replacement::Failed; }

void discardFileBeside(FileBeside&) {}

void closeFileBeside(FileBeside&) {}

}  // namespace platform
