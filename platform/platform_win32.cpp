// The platform layer on the kernel services of Windows. Paths are UTF-8
// inside the program and become UTF-16 at each call into the system, so
// that every name Windows can hold opens exactly that file: the ANSI entry
// points would map a character the code page lacks to a look-alike (é to e)
// and name another file.
#include "platform/platform.h"

#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// The C runtime splits the wide command line into the arguments of wmain
// (driver/main_win32.cpp); with _dowildcard set it
// would also expand "*" and "?" in arguments into matching file names, so
// that "quillorn *.swf out.swf" would convert some other file than the one
// named. Debian's mingw-w64 runtime (libmingw32.a, wildcard.o) already
// defaults to 0, but that is a build choice of the runtime (CRT_glob.o or a
// runtime configured with --enable-wildcard turns it on), so the program
// says what it needs itself.
extern "C" int _dowildcard;
int _dowildcard = 0;

namespace platform {

namespace {

// UTF-8 and UTF-16 both ways. An unpaired surrogate, which a Windows name
// may hold, travels as its three-byte form, so every name comes back as it
// was given.
std::wstring wideFrom(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    unsigned length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (unsigned k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    if (!valid) {
      // Not UTF-8 (no name of ours is): the byte stands for itself.
      wide.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(point));
    }
    i += length;
  }
  return wide;
}

std::string utf8From(const wchar_t* wide, size_t units) {
  std::string text;
  text.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    uint32_t point = static_cast<uint16_t>(wide[i]);
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < units && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    if (point < 0x80) {
      text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      text.push_back(static_cast<char>(0xC0 | point >> 6));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | point >> 12));
      text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | point >> 18));
      text.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return text;
}

std::string utf8From(const std::wstring& wide) { return utf8From(wide.data(), wide.size()); }

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// From this length on a path goes through the \\?\ form: the plain form
// stops at MAX_PATH, a folder's at MAX_PATH - 12.
const size_t kLongPath = MAX_PATH - 12;

// The form in which `path` (UTF-8) is handed to the system: UTF-16, and a
// long qualified path through \\?\ (a network path through \\?\UNC\).
// Only qualified paths are made long: the prefix turns off the folding of
// "." and "..", which GetFullPathNameW has already done.
std::wstring systemPath(const std::string& path) {
  const std::wstring wide = wideFrom(path);
  if (wide.size() < kLongPath || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) {
    return wide;
  }
  if (startsWith(wide, L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  return wide;
}

}  // namespace

std::string utf8FromWide(const wchar_t* text) { return utf8From(text, std::wcslen(text)); }

FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(systemPath(path).c_str(), wideFrom(mode).c_str());
}

std::string displayPath(const std::string& path) {
  std::wstring wide = wideFrom(path);
  if (startsWith(wide, L"\\\\?\\UNC\\")) {
    wide = L"\\\\" + wide.substr(8);
  } else if (startsWith(wide, L"\\\\?\\")) {
    wide = wide.substr(4);
  }
  // One character at a time, so that each one CP932 lacks becomes one "?"
  // and none is mapped to a look-alike.
  std::string shown;
  for (size_t i = 0; i < wide.size();) {
    const size_t units = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() &&
                                 wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000
                             ? 2
                             : 1;
    char bytes[8];
    BOOL missing = FALSE;
    const int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide[i], static_cast<int>(units), bytes,
                                           sizeof bytes, "?", &missing);
    // The bytes must also read back as the same character.
    wchar_t back[4];
    const int backLength = length > 0 ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, back, 4) : 0;
    if (length <= 0 || missing || backLength != static_cast<int>(units) ||
        std::wmemcmp(back, &wide[i], units) != 0) {
      shown.push_back('?');
    } else {
      shown.append(bytes, static_cast<size_t>(length));
    }
    i += units;
  }
  return shown;
}

bool isOptionArgument(const char* argument) {
  // Every argument that begins with a slash; only its second character is
  // looked at, so "/Overwrite" is /O and a bare "/" is an option that does
  // nothing.
  return argument[0] == '/';
}

bool takesManyInputs() { return false; }

bool qualifyPath(const std::string& path, std::string& qualified) {
  // GetFullPathNameW qualifies against the current directory alone.
  // PathSearchAndQualify first searches the program's folder, System32 and
  // PATH for the name, so an output name found there would be overwritten
  // there, and an input missing here would be taken from there.
  const std::wstring wide = wideFrom(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, &buffer[0], nullptr);
  if (length == 0 || length >= size) return false;
  buffer.resize(length);
  qualified = utf8From(buffer);
  return true;
}

std::string pathToOpen(const std::string& /*given*/, const std::string& qualified) {
  return qualified;
}

bool messagesInShiftJis() {
  // The Windows console shows code page 932 whatever the environment says.
  return true;
}

bool messagesInEucJp() { return false; }

// The console program's options, usage text and streams stay as they were.
bool posixConventions() { return false; }

bool pathExists(const std::string& path) {
  return GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Opens anything that exists, directories too, without asking for access.
HANDLE openForIdentity(const std::string& path) {
  return CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

void openClosedStandardStreams() {
  // A console program's standard handles are the console's or the caller's
  // redirections; the C runtime never gives a closed one's number to a file.
}

bool sameFile(const FileState& a, const FileState& b) {
  return a.device == b.device && a.index == b.index;
}

bool unchanged(const FileState& a, const FileState& b) {
  return sameFile(a, b) && a.size == b.size && a.modified == b.modified;
}

namespace {

HANDLE asHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool readAllAt(HANDLE file, char* data, DWORD length, uint64_t offset) {
  while (length > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, data, length, &got, &at) || got == 0) return false;
    data += got;
    length -= got;
    offset += got;
  }
  return true;
}

bool writeAllAt(HANDLE file, const char* data, DWORD length, uint64_t offset) {
  while (length > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file, data, length, &written, &at) || written == 0) return false;
    data += written;
    length -= written;
    offset += written;
  }
  return true;
}

// A name for a new file in `directory` (ending in a backslash or not):
// `prefix`, up to four hex digits, ".tmp", as GetTempFileName makes them
// ("qui"), which takes no folder longer than MAX_PATH - 14.
std::string candidateName(const std::string& directory, const char* prefix, unsigned attempt) {
  const unsigned unique =
      ((GetTickCount() ^ (GetCurrentProcessId() << 4)) + attempt * 7919u) % 0xFFFFu + 1u;
  char name[24];
  std::snprintf(name, sizeof name, "%s%X.tmp", prefix, unique);
  const bool separated = !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
  return directory + (separated ? "" : "\\") + name;
}

// Creates a new file that nobody else has had a chance to put in its place,
// with delete access, so that an interrupt can remove it through its handle.
HANDLE createNewFile(const std::string& directory, const char* prefix, std::string& path) {
  for (unsigned attempt = 0; attempt < 256; ++attempt) {
    const std::string name = candidateName(directory, prefix, attempt);
    const HANDLE file = CreateFileW(systemPath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      path = name;
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The files an interrupt deletes: each through a handle of its own with
// delete access, so that exactly that file goes, whatever its name is now;
// the path is what keepOnInterrupt names it by.
struct InterruptSlot {
  bool used = false;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string path;
};
InterruptSlot interruptSlots[4];

// Taken by what must happen whole (making and registering a new file, the
// last check and the replacement, the copy into the input) and by the
// handler, which never gives it back: an interrupt waits for those to end.
struct CInterruptLock {
  CInterruptLock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};
CInterruptLock interruptLock;

class CInterruptsHeld {
 public:
  CInterruptsHeld() { EnterCriticalSection(&interruptLock.section); }
  CInterruptsHeld(const CInterruptsHeld&) = delete;
  CInterruptsHeld& operator=(const CInterruptsHeld&) = delete;
  ~CInterruptsHeld() { LeaveCriticalSection(&interruptLock.section); }
};

// Call with interrupts held.
void deleteOnInterrupt(HANDLE file, const std::string& path) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) continue;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &slot.file, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return;
    }
    slot.path = path;
    slot.used = true;
    return;
  }
}

void releaseSlot(InterruptSlot& slot) {
  CloseHandle(slot.file);
  slot.file = INVALID_HANDLE_VALUE;
  slot.path.clear();
  slot.used = false;
}

// Call with interrupts held.
void forgetOnInterrupt(const std::string& path) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used && slot.path == path) releaseSlot(slot);
  }
}

bool sameIdentity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Call with interrupts held: the file open as `file`, by whatever name.
void forgetOnInterrupt(HANDLE file) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used && sameIdentity(slot.file, file)) releaseSlot(slot);
  }
}

// Marks the file open as `file` for deletion; it goes when its last
// handle is closed.
bool deleteThroughHandle(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

bool stateOf(FileHandle handle, FileState& state) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(asHandle(handle), &info)) return false;
  state.device = info.dwVolumeSerialNumber;
  state.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  state.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  state.modified = static_cast<int64_t>(static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                        info.ftLastWriteTime.dwLowDateTime);
  state.links = info.nNumberOfLinks;
  state.regular = GetFileType(asHandle(handle)) == FILE_TYPE_DISK &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return true;
}

bool stateOf(const std::string& path, FileState& state) {
  const HANDLE file = openForIdentity(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = stateOf(reinterpret_cast<FileHandle>(file), state);
  CloseHandle(file);
  return ok;
}

void closeFile(FileHandle handle) {
  if (handle != kNoFile) CloseHandle(asHandle(handle));
}

FILE* openStream(FileHandle handle, const char* mode) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), asHandle(handle), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  const bool reading = mode[0] == 'r';
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(copy);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) _close(fd);
  return stream;
}

namespace {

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
    if (GetTickCount64() >= deadline) return Lock::Busy;
    Sleep(10);
  }
}

}  // namespace

InputOpen openLockedInput(const std::string& path, FileHandle& handle, FileState& state,
                          unsigned waitMilliseconds) {
  const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
  // Each round that finds another file at the path after the wait means
  // another run replaced it; a few rounds are plenty.
  for (int round = 0; round < 64; ++round) {
    // Write access when the user has it: the copy into the file goes through
    // the handle that holds the lock. Sharing everything lets a second run
    // open the file and wait for the lock.
    const std::wstring name = systemPath(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      file = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD attributes = GetFileAttributesW(name.c_str());
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      return folder ? InputOpen::NotRegular : InputOpen::Failed;
    }
    FileState now;
    if (!stateOf(reinterpret_cast<FileHandle>(file), now)) {
      CloseHandle(file);
      return InputOpen::Failed;
    }
    if (!now.regular) {
      CloseHandle(file);
      return InputOpen::NotRegular;
    }
    const Lock lock = lockWithin(file, deadline);
    if (lock != Lock::Held) {
      CloseHandle(file);
      return lock == Lock::Busy ? InputOpen::Busy : InputOpen::Failed;
    }
    // Pinned only now: a run that waited judges the file as the run before
    // it left it, not as it was when this one opened it.
    FileState atPath;
    if (stateOf(reinterpret_cast<FileHandle>(file), now) && stateOf(path, atPath) && sameFile(now, atPath)) {
      handle = reinterpret_cast<FileHandle>(file);
      state = now;
      return InputOpen::Opened;
    }
    CloseHandle(file);
  }
  return InputOpen::Failed;
}

bool createTempFile(std::string& path, FileHandle& handle) {
  const DWORD size = GetTempPathW(0, nullptr);
  if (size == 0) return false;
  std::wstring directory(size, L'\0');
  const DWORD length = GetTempPathW(size, &directory[0]);
  if (length == 0 || length >= size) return false;
  directory.resize(length);
  CInterruptsHeld held;
  const HANDLE file = createNewFile(utf8From(directory), "qui", path);
  if (file == INVALID_HANDLE_VALUE) return false;
  deleteOnInterrupt(file, path);
  handle = reinterpret_cast<FileHandle>(file);
  return true;
}

bool deleteTempFile(const std::string& path, FileHandle handle, bool onlyIfEmpty) {
  FileState named;
  FileState open;
  if (!stateOf(path, named) || !stateOf(handle, open) || !sameFile(named, open)) return false;
  if (onlyIfEmpty && open.size != 0) return false;
  CInterruptsHeld held;
  forgetOnInterrupt(path);
  // Shared for deletion: the file goes once the last handle is closed.
  return DeleteFileW(systemPath(path).c_str()) != 0;
}

bool copyRange(FileHandle source, uint64_t from, FileHandle target, uint64_t to, uint64_t length) {
  std::vector<char> buffer(65536);
  while (length > 0) {
    const DWORD piece = length < buffer.size() ? static_cast<DWORD>(length) : static_cast<DWORD>(buffer.size());
    if (!readAllAt(asHandle(source), buffer.data(), piece, from)) return false;
    if (!writeAllAt(asHandle(target), buffer.data(), piece, to)) return false;
    from += piece;
    to += piece;
    length -= piece;
  }
  return true;
}

namespace {

// The copy into the existing file: its FileLength stays 0 until the whole
// body is written and flushed, so a cut file never passes for finished.
bool copyInto(HANDLE target, HANDLE source, uint64_t size) {
  char header[8];
  if (size < 8 || !readAllAt(source, header, 8, 0)) return false;
  char realLength[4];
  std::memcpy(realLength, header + 4, 4);
  std::memset(header + 4, 0, 4);
  if (!writeAllAt(target, header, 8, 0) || !FlushFileBuffers(target)) return false;
  if (!copyRange(reinterpret_cast<FileHandle>(source), 8, reinterpret_cast<FileHandle>(target), 8, size - 8)) {
    return false;
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(target, end, nullptr, FILE_BEGIN) || !SetEndOfFile(target) ||
      !FlushFileBuffers(target)) {
    return false;
  }
  return writeAllAt(target, realLength, 4, 4) && FlushFileBuffers(target);
}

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
  const HANDLE probe = CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

// The path the system knows the open file `file` by: links and junctions
// resolved, in its \\?\ form.
bool finalPathOf(HANDLE file, std::string& path) {
  const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0) return false;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, &buffer[0], size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= size) return false;
  buffer.resize(length);
  path = utf8From(buffer);
  return true;
}

// Room for `size` bytes in `file` (now `length` long), its length and bytes
// untouched. An allocation below the end would cut the file, so only a
// larger result asks; a file system that cannot reserve is written without.
bool reserve(HANDLE file, uint64_t length, uint64_t size) {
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
  if (!finalPathOf(file, real)) return false;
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
  if (!finalPathOf(input, now) || now == target || pathExists(target)) return;
  MoveFileExW(systemPath(now).c_str(), systemPath(target).c_str(), 0);
}

}  // namespace

Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source) {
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
  } else if (reserve(asHandle(input), now.size, result.size) &&
             copyInto(asHandle(input), asHandle(source), result.size)) {
    outcome = Replacement::Replaced;
  }
  // What did not go into the input is the result the message names: from
  // here on an interrupt keeps it.
  if (outcome != Replacement::Replaced) forgetOnInterrupt(asHandle(source));
  return outcome;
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

bool deleteFile(const std::string& path) { return DeleteFileW(systemPath(path).c_str()) != 0; }

namespace {

// The status of a run ended by a console event: 128 + the number of the
// signal that the C runtime gives it (SIGINT 2, SIGBREAK 21); a closed
// console as a hung-up terminal (SIGHUP 1), a logoff or shutdown as SIGTERM.
BOOL WINAPI onInterrupt(DWORD event) {
  UINT status;
  switch (event) {
    case CTRL_C_EVENT:
      status = 128 + 2;
      break;
    case CTRL_BREAK_EVENT:
      status = 128 + 21;
      break;
    case CTRL_CLOSE_EVENT:
      status = 128 + 1;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = 128 + 15;
      break;
    default:
      return FALSE;
  }
  // Waits for whatever must happen whole, and keeps the lock: the run does
  // nothing more.
  EnterCriticalSection(&interruptLock.section);
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) deleteThroughHandle(slot.file);
  }
  // No exit handlers and no flushing of streams: the handles close, and the
  // files marked for deletion go with them.
  TerminateProcess(GetCurrentProcess(), status);
  return TRUE;
}

}  // namespace

void setUpInterrupts() {
  // A run started with Ctrl-C turned off (a background start) keeps it off:
  // the system then calls no handler for it.
  SetConsoleCtrlHandler(onInterrupt, TRUE);
}

void keepOnInterrupt(const std::string& path) {
  CInterruptsHeld held;
  forgetOnInterrupt(path);
}

bool createFileBeside(const std::string& path, FileHandle input, const FileState& pinned,
                      FileBeside& beside) {
  // A second link would keep the old content, and be cut from the new.
  if (pinned.links != 1) return false;
  // The folder of the real file, cut from the UTF-8 form, where no byte of
  // a multi-byte character is a backslash (in CP932 the second byte of 表
  // or ソ is).
  std::string real;
  if (!finalPathOf(asHandle(input), real)) return false;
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
  beside.handle = reinterpret_cast<FileHandle>(file);
  beside.directory = kNoFile;
  beside.directoryPath = directory;
  beside.name = made.substr(directory.size());
  beside.target = real;
  beside.inputPath = path;
  beside.path = made;
  return true;
}

Replacement replaceWithFileBeside(FileBeside& beside, FileHandle input, const FileState& pinned) {
  FileState made;
  if (!FlushFileBuffers(asHandle(beside.handle)) || !stateOf(beside.handle, made)) return Replacement::Failed;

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
  CloseHandle(asHandle(beside.handle));
  beside.handle = kNoFile;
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
  const HANDLE again = CreateFileW(systemPath(beside.path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (again == INVALID_HANDLE_VALUE) return Replacement::Failed;
  FileState reopened;
  if (!stateOf(reinterpret_cast<FileHandle>(again), reopened) || !sameFile(reopened, made)) {
    CloseHandle(again);
    return Replacement::Failed;
  }
  beside.handle = reinterpret_cast<FileHandle>(again);
  deleteOnInterrupt(again, beside.path);
  return pathIs(beside.target, pinned) ? Replacement::Impossible : Replacement::Failed;
}

void discardFileBeside(FileBeside& beside) {
  if (beside.handle == kNoFile) return;
  {
    CInterruptsHeld held;
    // Through the handle: exactly the file made, whatever its name is now.
    deleteThroughHandle(asHandle(beside.handle));
    forgetOnInterrupt(beside.path);
  }
  CloseHandle(asHandle(beside.handle));
  beside.handle = kNoFile;
}

void closeFileBeside(FileBeside& beside) {
  if (beside.handle == kNoFile) return;
  {
    CInterruptsHeld held;
    forgetOnInterrupt(beside.path);
  }
  CloseHandle(asHandle(beside.handle));
  beside.handle = kNoFile;
}

std::FILE* createOutputFile(const std::string& path, FileState& opened) {
  opened = FileState();
  std::FILE* stream = openFile(path, "wb");
  if (stream == nullptr) return nullptr;
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle == -1 || !stateOf(static_cast<FileHandle>(handle), opened)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

bool deleteIfEmptyOutput(const std::string& path, const FileState& opened) {
  // Never a link: its name is not the file that was opened.
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FileState named;
  if (!stateOf(path, named) || !named.regular || named.size != 0 || !sameFile(named, opened)) return false;
  return deleteFile(path);
}

bool isEmptyRegularFile(const std::string& path) {
  const std::wstring name = systemPath(path);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
