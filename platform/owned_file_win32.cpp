/*
 * Makes the run's files on Windows and ties each one's life to its owner. A new file is opened
 * with delete access and registered under the interrupt lock, so the owner and the interrupt list
 * each hold a handle on it. Discarding marks the file for deletion if its path still leads to it;
 * keeping only drops the registration and closes. A two-path output goes another way: the caller's
 * stream owns it, and only its path and identity are remembered here.
 */
#include "platform/owned_file.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/files_win32.h"
#include "platform/interrupts_win32.h"
#include "platform/paths.h"
#include "platform/paths_win32.h"
#include "platform/system_error.h"
#include "platform/taken.h"
#include "platform/temp_files_win32.h"

namespace platform {

namespace {

// DELETE is what deleteThroughHandle needs, both on this handle and on the registered duplicate,
// which gets the same access.
const DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
const DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

}  // namespace

// The folder handle is left untouched. The two strings are joined as they stand, so `folderPath`
// must bring its own separator; CREATE_NEW makes an existing name a failure.
bool COwnedFile::create(UniqueHandle&, const std::string& folderPath, const std::string& name) {
  discard();
  const std::string path = folderPath + name;
  {
    CInterruptsHeld held;
    const HANDLE created = CreateFileW(systemPath(path).c_str(), kAccess, kSharing, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    deleteOnInterrupt(created, path);
    file.reset(fromHandle(created));
  }
  folderShown = folderPath;
  fileName = name;
  shownPath = path;
  return true;
}

bool COwnedFile::createUnique(UniqueHandle&, const std::string& folderPath) {
  discard();
  std::string path;
  {
    CInterruptsHeld held;
    const HANDLE created = createNewFile(folderPath, ".qui", path);
    if (created == INVALID_HANDLE_VALUE) return false;
    deleteOnInterrupt(created, path);
    file.reset(fromHandle(created));
  }
  folderShown = folderPath;
  // With the folder "C:\w\" (5 characters), "C:\w\.qui1.tmp" leaves ".qui1.tmp".
  fileName = path.substr(folderPath.size());
  shownPath = path;
  return true;
}

Result<> COwnedFile::createTemporary() {
  discard();
  // Asked with no buffer, the call counts the terminating null; the second call does not. "C:\T\"
  // gives 6, then 5, so a length not below `size` means the path did not fit.
  const DWORD size = GetTempPathW(0, nullptr);
  if (size == 0) return failureNow(MessageId::TempFileNotCreated);
  std::wstring directory(size, L'\0');
  const DWORD length = GetTempPathW(size, &directory[0]);
  if (length == 0 || length >= size) return failureNow(MessageId::TempFileNotCreated);
  directory.resize(length);
  const std::string folderPath = wtf8From(directory);
  std::string path;
  {
    CInterruptsHeld held;
    const HANDLE created = createNewFile(folderPath, "qui", path);
    if (created == INVALID_HANDLE_VALUE) return failureNow(MessageId::TempFileNotCreated);
    deleteOnInterrupt(created, path);
    file.reset(fromHandle(created));
  }
  // createNewFile puts a separator between them where the folder has none.
  const size_t slash = path.find_last_of("\\/");
  // The separator stays with the folder, since renamed() appends a name directly.
  folderShown = path.substr(0, slash + 1);
  fileName = path.substr(slash + 1);
  shownPath = path;
  return succeeded();
}

Result<std::FILE*> COwnedFile::createOutput(const std::string& path) {
  discard();
  FileState state;
  const Result<std::FILE*> made = openFile(path, "wb");
  if (!made) return Report{MessageId::InitializeFailed, std::string(), made.report().systemError};
  std::FILE* stream = *made;
  // Borrowed from the stream, which closes it: it must not go into `file`, or it would be closed
  // twice.
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle == -1 || !taken(stateOf(static_cast<FileHandle>(handle)), state)) {
    // Taken before fclose, which may change the system's error.
    const Report failed = failureNow(MessageId::InitializeFailed);
    std::fclose(stream);
    return failed;
  }
  output = true;
  opened = state;
  folderShown.clear();
  fileName = path;
  shownPath = path;
  return stream;
}

void COwnedFile::discardOutput() {
  output = false;
  // Never a link: its name is not the file that was opened.
  const DWORD attributes = GetFileAttributesW(systemPath(fileName).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
  FileState named;
  // An output with anything written in it stays, even after a failed run.
  if (!taken(stateOf(fileName), named) || !named.regular || named.size != 0 || !sameFile(named, opened)) return;
  deleteFile(fileName);
}

void COwnedFile::forget() {
  file.reset();
  folderHandle.reset();
  output = false;
}

void COwnedFile::discard() {
  if (output) discardOutput();
  if (!file) return;
  {
    CInterruptsHeld held;
    // Only while its name is still the file made; then through the handle,
    // exactly that file.
    FileState named;
    FileState open;
    if (taken(stateOf(shownPath), named) && taken(stateOf(file.get()), open) && sameFile(named, open)) {
      deleteThroughHandle(asHandle(file.get()));
    }
    // Closes the registered duplicate; a file marked above goes only once forget() has closed this
    // handle too.
    forgetOnInterrupt(shownPath);
  }
  forget();
}

void COwnedFile::keep() {
  // An output has no handle here; forget() clears its flag, so the destructor leaves even an empty
  // one.
  if (!file) {
    forget();
    return;
  }
  {
    CInterruptsHeld held;
    forgetOnInterrupt(shownPath);
  }
  forget();
}

// Kept or moved into place, it is no longer this run's to delete either way.
void COwnedFile::committed() { keep(); }

void COwnedFile::renamed(const std::string& name) {
  // Must come before `shownPath` changes, as the registration is found by the old path.
  forgetOnInterrupt(shownPath);
  shownPath = folderShown + name;
  fileName = name;
  deleteOnInterrupt(asHandle(file.get()), shownPath);
}

// Both handles close, but the names stay for takeBack(). Until then the owner holds nothing, and
// its end deletes nothing.
void COwnedFile::letGo() {
  if (!file) return;
  forgetOnInterrupt(shownPath);
  file.reset();
}

bool COwnedFile::takeBack(const FileState& made) {
  UniqueHandle again(fromHandle(CreateFileW(systemPath(shownPath).c_str(), kAccess, kSharing, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  FileState reopened;
  // On a mismatch `again` closes the other file unharmed, and `file` stays empty.
  if (!again || !taken(stateOf(again.get()), reopened) || !sameFile(reopened, made)) return false;
  deleteOnInterrupt(asHandle(again.get()), shownPath);
  file = std::move(again);
  return true;
}

}  // namespace platform
