// The platform layer on the kernel and shell services of Windows (ANSI
// entry points: paths are in the system code page, as the messages are).
#include "platform/platform.h"

#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

// The C runtime splits the command line into argv; with _dowildcard set it
// would also expand "*" and "?" in arguments into matching file names, so
// that "quillorn *.swf out.swf" would convert some other file than the one
// named. Debian's mingw-w64 runtime (libmingw32.a, wildcard.o) already
// defaults to 0, but that is a build choice of the runtime (CRT_glob.o or a
// runtime configured with --enable-wildcard turns it on), so the program
// says what it needs itself.
extern "C" int _dowildcard;
int _dowildcard = 0;

namespace platform {

bool isOptionArgument(const char* argument) {
  // Every argument that begins with a slash; only its second character is
  // looked at, so "/Overwrite" is /O and a bare "/" is an option that does
  // nothing.
  return argument[0] == '/';
}

bool takesManyInputs() { return false; }

bool qualifyPath(const std::string& path, std::string& qualified) {
  // GetFullPathNameA qualifies against the current directory alone.
  // PathSearchAndQualifyA first searches the program's folder, System32 and
  // PATH for the name, so an output name found there would be overwritten
  // there, and an input missing here would be taken from there.
  char buffer[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  qualified = buffer;
  return true;
}

std::string pathToOpen(const std::string& /*given*/, const std::string& qualified) {
  return qualified;
}

bool messagesInShiftJis() {
  // The Windows console shows code page 932 whatever the environment says.
  return true;
}

bool pathExists(const std::string& path) { return PathFileExistsA(path.c_str()) == TRUE; }

namespace {

// Opens anything that exists, directories too, without asking for access.
HANDLE openForIdentity(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = openForIdentity(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return ok;
}

}  // namespace

bool isSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!identityOf(a, first) || !identityOf(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool createTempFile(std::string& path) {
  char directory[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, directory);
  if (length == 0 || length > MAX_PATH) return false;
  // Unique number 0: the system picks the number and creates the empty file.
  char name[MAX_PATH];
  if (GetTempFileNameA(directory, "quilorn", 0, name) == 0) return false;
  path = name;
  return true;
}

bool copyFileOver(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool regularFileSize(std::FILE* file, uint64_t& size) {
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

// The body is copied by reading and writing here.
bool canCopyInKernel(std::FILE*, std::FILE*, uint64_t&) { return false; }

KernelCopy copyInKernel(std::FILE*, std::FILE*, uint64_t, uint64_t& copied) {
  copied = 0;
  return KernelCopy::Stopped;
}

bool deleteFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool isEmptyRegularFile(const std::string& path) {
  if (!PathFileExistsA(path.c_str())) return false;
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool empty = false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(handle, &high);
    const bool failed = low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR;
    empty = !failed && low == 0 && high == 0;
  }
  CloseHandle(handle);
  return empty;
}

}  // namespace platform
