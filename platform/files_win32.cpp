/*
 * Opens, identifies, locks, reads and writes files through Win32 handles, with paths converted by
 * systemPath on their way to the system. Volume serial number and file index together tell whether
 * two paths or handles mean one file. openLockedInput and openWithoutWaiting open a file named in
 * a folder without following a link, then have escapesFolder judge the open handle.
 * openLockedInput goes on to lock the file and compare it with what the path names by then. Reads
 * and writes at an offset put the file pointer back; truncateFile moves it.
 */
#include "platform/files.h"

#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <errno.h>
#include <fcntl.h>

#include <cstdio>
#include <cwctype>
#include <string>

#include "platform/files_win32.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/paths_win32.h"
#include "platform/system_error.h"
#include "platform/taken.h"

namespace platform {

namespace {

// Opens anything that exists, directories too, without asking for access.
HANDLE openForIdentity(const std::string& path) {
  // Backup semantics are what lets CreateFileW open a directory. Without
  // FILE_FLAG_OPEN_REPARSE_POINT a link is followed, so the identity read is that of its target.
  return CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// False covers both a path that cannot be opened and a handle that cannot be queried; `info` is
// not to be read then.
bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const UniqueHandle handle(fromHandle(openForIdentity(path)));
  return handle && GetFileInformationByHandle(asHandle(handle.get()), &info) != 0;
}

// A file index is unique within one volume only, so the serial number has to agree as well.
bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A read or write at an offset on a synchronous handle moves the file
// pointer too, and a C runtime stream on the handle (or on a duplicate of
// it, which shares the pointer) goes on from there: the pointer is put back.
class CPointerKept {
 public:
  // A move by zero from the current position changes nothing and reports where the pointer is.
  explicit CPointerKept(HANDLE file) : file(file) {
    const LARGE_INTEGER here = {};
    known = SetFilePointerEx(file, here, &at, FILE_CURRENT) != 0;
  }
  // A second copy would move the pointer back once more, at some later time.
  CPointerKept(const CPointerKept&) = delete;
  CPointerKept& operator=(const CPointerKept&) = delete;
  ~CPointerKept() {
    // Where the position could not be read, as on a handle that cannot seek, there is nothing to
    // go back to.
    if (known) SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  }

 private:
  HANDLE file;
  LARGE_INTEGER at = {};
  bool known = false;
};

bool isQualified(const std::wstring& wide) {
  return (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') || wide.compare(0, 2, L"\\\\") == 0;
}

}  // namespace

// Asks the system for the name first and falls back on `path` only when that fails. `real` is
// written just before a return of true, so a failure leaves it as it was.
bool realPathOf(HANDLE file, const std::string& path, std::string& real) {
  // With no buffer the call returns the size needed, terminator included; on success the second
  // call returns the length without it. A path of 20 characters gives size 21, then length 20. A
  // length of `size` or more means the name grew between the calls, and the buffer was not filled.
  const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size != 0) {
    std::wstring buffer(size, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, &buffer[0], size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length != 0 && length < size) {
      buffer.resize(length);
      real = wtf8From(buffer);
      return true;
    }
  }
  if (path.empty()) return false;
  const std::wstring wide = systemPath(path);
  // A relative name would have its folder cut relative to the current directory, so it is no use
  // as a real path.
  if (!isQualified(wide)) return false;
  // The path itself, not what a link there points to: a link's folder is
  // not the file's.
  const UniqueHandle named(fromHandle(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                  nullptr)));
  BY_HANDLE_FILE_INFORMATION opened;
  BY_HANDLE_FILE_INFORMATION atPath;
  // `named` stays open during the comparison, so its file index cannot pass to another file
  // meanwhile. The attribute test also refuses the case where `file` itself was opened on a link:
  // the identities would agree there, but the path would still name a link.
  if (!named || !GetFileInformationByHandle(file, &opened) ||
      !GetFileInformationByHandle(asHandle(named.get()), &atPath) || !sameIdentity(opened, atPath) ||
      (atPath.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  real = wtf8From(wide);
  return true;
}

std::string pathOf(const FileInFolder& file) {
  if (file.folder == kNoFile) return file.name;
  const std::string& folder = file.folderPath;
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + file.name;
  return folder + "\\" + file.name;
}

namespace {

// The same two calls as in realPathOf, but with no fallback on a path. After a false return the
// content of `path` means nothing.
bool finalPathOf(HANDLE file, std::wstring& path) {
  const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0) return false;
  path.assign(size, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, &path[0], size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= size) return false;
  path.resize(length);
  return true;
}

// A reparse point (a symbolic link, a junction, a mount point) named in a
// folder is never followed, nor a file that the system places elsewhere.
bool escapesFolder(HANDLE file, const FileInFolder& place) {
  if (place.folder == kNoFile) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // A handle that cannot be queried counts as escaping, so the callers refuse the file.
  if (!GetFileInformationByHandle(file, &info)) return true;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !liesIn(file, asHandle(place.folder));
}

}  // namespace

bool liesIn(HANDLE file, HANDLE folder) {
  std::wstring filePath;
  std::wstring folderPath;
  if (!finalPathOf(file, filePath) || !finalPathOf(folder, folderPath)) return true;
  // The closing backslash keeps C:\ab\f from counting as a file in C:\a. The root of a drive has
  // one already.
  if (!folderPath.empty() && folderPath.back() != L'\\') folderPath += L'\\';
  // A path no longer than the folder's cannot lie below it, and the comparison below would read
  // past its end.
  if (filePath.size() <= folderPath.size()) return false;
  // Just the folder's length is compared, ignoring case and locale. A file in a deeper subfolder
  // therefore counts as lying in the folder too.
  return CompareStringOrdinal(filePath.c_str(), static_cast<int>(folderPath.size()), folderPath.c_str(),
                              static_cast<int>(folderPath.size()), TRUE) == CSTR_EQUAL;
}

// Asks for attributes without opening the file, so one that the user may not read still exists. A
// folder, or a link whose target is gone, counts as well.
Result<> existsInFolder(const FileInFolder& file) {
  if (GetFileAttributesW(systemPath(pathOf(file)).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return failureNow(MessageId::InputNotFound);
  }
  return succeeded();
}

Result<FileState> stateInFolder(const FileInFolder& file) { return stateOf(pathOf(file)); }

// The copy has the same access, is not inherited by child processes and shares the file pointer
// with the original. The caller has to close both.
FileHandle duplicateHandle(FileHandle handle) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), asHandle(handle), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return kNoFile;
  }
  return fromHandle(copy);
}

// Two hard links to one file give true. False is no proof of two files, since it is also the
// answer when either path cannot be opened.
bool pathsNameSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!identityOf(a, first) || !identityOf(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool readAllAt(HANDLE file, char* data, DWORD length, uint64_t offset) {
  const CPointerKept kept(file);
  while (length > 0) {
    // On a synchronous handle the structure just carries the offset, split into two halves:
    // 0x100000010 becomes Offset 0x10 and OffsetHigh 1. The call still waits for its result.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // Zero bytes read means the file ended early. Going on would loop forever, as `length` would
    // no longer shrink.
    if (!ReadFile(file, data, length, &got, &at) || got == 0) return false;
    data += got;
    length -= got;
    offset += got;
  }
  return true;
}

bool readAllAt(FileHandle file, char* data, size_t length, uint64_t offset) {
  // ReadFile takes a 32-bit length. A larger one is refused before the cast could cut it down to a
  // wrong, smaller count.
  return length <= MAXDWORD && readAllAt(asHandle(file), data, static_cast<DWORD>(length), offset);
}

// Reaching the end of the file is a success with a smaller count. With 1000 bytes in the file, a
// request for 100 at offset 950 reads 50, meets the end at 1000 and returns 50. The read goes past
// the stream's own buffer, straight to the handle.
Result<uint32_t> readUpToAt(std::FILE* file, unsigned char* data, uint32_t length, uint64_t offset) {
  uint32_t got = 0;
  // The handle still belongs to the stream and must not be closed here.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  const CPointerKept kept(handle);
  while (got < length) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + got);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD piece = 0;
    if (!ReadFile(handle, data + got, length - got, &piece, &at)) {
      // A read at an offset reports the end of the file as this error, where a plain read would
      // succeed with zero bytes.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return failureNow(MessageId::InputReadFailed);
    }
    if (piece == 0) break;
    got += piece;
  }
  return got;
}

bool writeAllAt(FileHandle file, const char* data, size_t length, uint64_t offset) {
  return length <= MAXDWORD && writeAllAt(asHandle(file), data, static_cast<DWORD>(length), offset);
}

// SetEndOfFile cuts at the file pointer, so the pointer is moved first and stays at `length`, also
// for handles that share it. A length beyond the present end makes the file longer.
bool truncateFile(FileHandle file, uint64_t length) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(asHandle(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(asHandle(file));
}

// Needs a handle with write access. What a C runtime stream still holds in its own buffer is not
// included; that has to be flushed to the handle first.
bool flushToDisk(FileHandle file) { return FlushFileBuffers(asHandle(file)) != 0; }

bool writeAllAt(HANDLE file, const char* data, DWORD length, uint64_t offset) {
  const CPointerKept kept(file);
  while (length > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    // A write that reports success with zero bytes counts as a failure, or the loop would never
    // end.
    if (!WriteFile(file, data, length, &written, &at) || written == 0) return false;
    data += written;
    length -= written;
    offset += written;
  }
  return true;
}

Result<FileState> stateOf(FileHandle handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(asHandle(handle), &info)) return failureNow(MessageId::InputReadFailed);
  FileState state;
  state.device = info.dwVolumeSerialNumber;
  // The two 32-bit halves make one number: high 1 and low 5 give 0x100000005. The cast comes first
  // because shifting a DWORD by 32 is undefined.
  state.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  state.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  // The raw FILETIME, in units of 100 nanoseconds since 1601, not a Unix time.
  state.modified = static_cast<int64_t>(static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                        info.ftLastWriteTime.dwLowDateTime);
  state.links = info.nNumberOfLinks;
  // The type test leaves out pipes and consoles, and the attribute test leaves out folders.
  state.regular = GetFileType(asHandle(handle)) == FILE_TYPE_DISK &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return state;
}

Result<FileState> stateOf(const std::string& path) {
  const UniqueHandle file(fromHandle(openForIdentity(path)));
  if (!file) return failureNow(MessageId::InputReadFailed);
  return stateOf(file.get());
}

void closeFile(FileHandle handle) {
  if (handle != kNoFile) CloseHandle(asHandle(handle));
}

// The stream gets a duplicate, so fclose leaves the caller's handle open. The two share one file
// pointer: what the stream reads or writes moves it for `handle` as well.
Result<std::FILE*> openStream(FileHandle handle, const char* mode) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), asHandle(handle), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return failureNow(MessageId::InputNotOpened);
  }
  UniqueHandle owner(fromHandle(copy));
  const bool reading = mode[0] == 'r';
  const int fd = _open_osfhandle(owner.get(), (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (fd < 0) return failureNow(MessageId::InputNotOpened);
  // From here _close on the descriptor closes the handle too; an owner that kept it would close it
  // twice.
  owner.release();  // the C runtime's now
  FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) {
    // The failure is made before _close, which may change the error state.
    const Report failed = failureNow(MessageId::InputNotOpened);
    _close(fd);
    return failed;
  }
  return stream;
}

namespace {

// Busy means that another holder outlasted the deadline, Failed that locking itself went wrong.
enum class Lock { Held, Busy, Failed };

// Another program's lock is polled for, never waited on, so that the wait
// has its bound.
Lock lockWithin(HANDLE file, ULONGLONG deadline) {
  for (;;) {
    // The whole file and beyond.
    OVERLAPPED whole = {};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
      return Lock::Held;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return Lock::Failed;
    // The deadline is looked at after an attempt, so a wait of 0 still tries once. The last sleep
    // may run past it by some 10 milliseconds.
    if (GetTickCount64() >= deadline) return Lock::Busy;
    Sleep(10);
  }
}

}  // namespace

// Returns the open file with its lock held and its state as read under the lock. A round that ends
// without a result closes the handle, and the lock goes with it, before the path is opened again.
Result<LockedFile> openLockedInput(const FileInFolder& input, unsigned waitMilliseconds) {
  const std::string path = pathOf(input);
  // A file in a folder is opened as the link itself, so that escapesFolder can see and refuse it.
  // Without a folder the path is the user's own and its links are followed.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (input.folder == kNoFile ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Set once for all rounds, so that reopening the file does not start the wait anew.
  const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
  // Each round that finds another file at the path after the wait means
  // another run replaced it; a few rounds are plenty.
  for (int round = 0; round < 64; ++round) {
    // Write access when the user has it: the copy into the file goes through
    // the handle that holds the lock. Sharing everything lets a second run
    // open the file and wait for the lock.
    const std::wstring name = systemPath(path);
    UniqueHandle file(fromHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                             OPEN_EXISTING, flags, nullptr)));
    if (!file) {
      // Read access is enough for LockFileEx, so a file that the user may not write can still be
      // locked and read.
      file.reset(fromHandle(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags,
                                        nullptr)));
    }
    if (!file) {
      // Made first, before GetFileAttributesW can replace the last error of the failed open. The
      // attributes are needed because CreateFileW without backup semantics refuses a folder with a
      // mere access error.
      const Report failed = failureNow(MessageId::InputNotOpened);
      const DWORD attributes = GetFileAttributesW(name.c_str());
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      if (folder) return Report{MessageId::NotRegularFile, std::string()};
      return failed;
    }
    if (escapesFolder(asHandle(file.get()), input)) return Report{MessageId::ReplacedByLink, std::string()};
    FileState now;
    if (!taken(stateOf(file.get()), now)) return failureNow(MessageId::InputNotOpened);
    if (!now.regular) return Report{MessageId::NotRegularFile, std::string()};
    const Lock lock = lockWithin(asHandle(file.get()), deadline);
    if (lock == Lock::Busy) return Report{MessageId::InputBusy, std::string()};
    if (lock != Lock::Held) return failureNow(MessageId::InputNotOpened);
    // Pinned only now: a run that waited judges the file as the run before
    // it left it, not as it was when this one opened it.
    FileState atPath;
    // If a run renamed a new file over the path during the wait, the lock is on the old file while
    // the path names the new one. The identities differ, and the next round opens the new file.
    if (taken(stateOf(file.get()), now) && taken(stateOf(path), atPath) && sameFile(now, atPath)) {
      // Still in its folder, but the path given leads elsewhere now.
      if (!input.givenPath.empty() && input.givenPath != path &&
          (!taken(stateOf(input.givenPath), atPath) || !sameFile(now, atPath))) {
        return Report{MessageId::ReplacedByLink, std::string()};
      }
      // The lock belongs to the handle, so it moves to the caller and lasts until that handle is
      // closed.
      return LockedFile{std::move(file), now};
    }
  }
  return failureNow(MessageId::InputNotOpened);
}

Result<uint64_t> regularFileSize(std::FILE* file) {
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0) return Report{MessageId::NotRegularFile, std::string(), errno};
  if ((info.st_mode & _S_IFMT) != _S_IFREG) return Report{MessageId::NotRegularFile, std::string()};
  return static_cast<uint64_t>(info.st_size);
}

// A symbolic link is removed itself, not its target, and a folder is refused.
bool deleteFile(const std::string& path) { return DeleteFileW(systemPath(path).c_str()) != 0; }

bool namesDevice(const std::string& path) {
  const std::wstring wide = wideFromWtf8(path);
  // The long form names files, never devices.
  if (wide.compare(0, 4, L"\\\\?\\") == 0) return false;
  // \\.\NUL, as a device name is qualified; \\.\C:\... is a file.
  if (wide.compare(0, 4, L"\\\\.\\") == 0) return wide.find(L'\\', 4) == std::wstring::npos;
  // The colon counts as a separator too, so C:NUL is cut to NUL.
  const size_t slash = wide.find_last_of(L"\\/:");
  std::wstring name = wide.substr(slash == std::wstring::npos ? 0 : slash + 1);
  // An extension and the spaces before it do not hide a device: C:\dir\nul .txt becomes "nul
  // .txt", then "nul ", then "nul" and at last NUL. COM1 to COM9 match below, COM10 is too long.
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
  if (name == L"NUL" || name == L"CON" || name == L"PRN" || name == L"AUX") return true;
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
         name[3] >= L'1' && name[3] <= L'9';
}

// A console program's output is never a pipe that it could name.
bool namesPipe(const std::string&) { return false; }

// The console's names (CON, CONOUT$) are devices, refused as such.
bool namesTerminal(const std::string&) { return false; }

// Takes no lock. A file in a folder passes the same link check as in openLockedInput, and its
// handle goes to the stream directly instead of through a duplicate.
Result<std::FILE*> openWithoutWaiting(const FileInFolder& input) {
  if (input.folder == kNoFile) {
    return openFile(input.name, "rb");
  }
  UniqueHandle file(fromHandle(CreateFileW(systemPath(pathOf(input)).c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr)));
  if (!file) return failureNow(MessageId::InputNotOpened);
  if (escapesFolder(asHandle(file.get()), input)) return Report{MessageId::ReplacedByLink, std::string()};
  const int descriptor = _open_osfhandle(file.get(), _O_RDONLY | _O_BINARY);
  // `file` still owns the handle here and closes it on return.
  if (descriptor == -1) return failureNow(MessageId::InputNotOpened);
  file.release();  // the descriptor's now
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) {
    const Report failed = failureNow(MessageId::InputNotOpened);
    _close(descriptor);
    return failed;
  }
  return stream;
}

}  // namespace platform
