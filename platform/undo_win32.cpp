/*
 * Does the undo's work with Windows calls: finds the backup, opens it, moves it over the file, and
 * compares a written stream with a file. putBack has to close both handles before the move, so it
 * checks the names against the pinned states between the two steps. The comparing stream only
 * collects bytes in a temporary file; the comparison itself waits for matches(), which reads both
 * files from the start.
 */
#include "platform/undo.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/files_win32.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/paths_win32.h"
#include "platform/owned_file.h"
#include "platform/system_error.h"
#include "platform/taken.h"

namespace platform {

namespace {

bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The state of the name itself: a link or junction is never followed.
bool nameStateOf(const std::string& path, FileState& state) {
  // The attributes are those of the name itself, so a link is turned away before stateOf is asked
  // about the path.
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || isReparsePoint(attributes)) return false;
  return taken(stateOf(path), state);
}

}  // namespace

static BackupFound findBackupInto(const std::string& path, std::string& file, std::string& backup, std::string& shownBackup) {
  // Access 0 asks for no reading or writing, enough to learn the real path. Without
  // FILE_FLAG_OPEN_REPARSE_POINT the open follows links, and the backup semantics let it open a
  // folder as well.
  const UniqueHandle opened(fromHandle(CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  // Where the file cannot be opened or resolved, the path as given serves, and the backup is
  // looked for beside that.
  if (!opened || !realPathOf(asHandle(opened.get()), path, file)) file = path;
  backup = file + ".bak";
  if (!taken(qualifyPath(backup), shownBackup)) shownBackup = backup;
  const DWORD attributes = GetFileAttributesW(systemPath(backup).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return BackupFound::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || isReparsePoint(attributes) ? BackupFound::NotAFile
                                                                                      : BackupFound::File;
}

Result<OpenedBackup> openBackup(const std::string& path) {
  FileState state;
  // The flag opens a link itself instead of its target. The attributes are then read from this
  // handle, not from the path, so they belong to the very file that would be returned.
  UniqueHandle file(fromHandle(CreateFileW(systemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !GetFileInformationByHandle(asHandle(file.get()), &info)) return failureNow(MessageId::NotFromBackup);
  // No call failed here, so the report carries no system error.
  if (isReparsePoint(info.dwFileAttributes)) return Report{MessageId::NotFromBackup, std::string()};
  if (!taken(stateOf(file.get()), state)) return failureNow(MessageId::NotFromBackup);
  if (!state.regular) return Report{MessageId::NotFromBackup, std::string()};
  return OpenedBackup{std::move(file), state};
}

static PutBack putBackRoute(const std::string& backup, UniqueHandle backupOpen, const FileState& backupPinned,
                            const std::string& file, UniqueHandle fileOpen, const FileState& filePinned,
                            int& error) {
  error = 0;
  // A move that replaces takes no file that is open; the names are checked
  // again below.
  backupOpen.reset();
  fileOpen.reset();
  FileState backupNow;
  FileState fileNow;
  // Done after the handles are closed, because from then on they no longer hold the files: a name
  // that changed before this check ends in Changed, with nothing moved.
  if (!nameStateOf(backup, backupNow) || !backupNow.regular || !unchanged(backupNow, backupPinned) ||
      !nameStateOf(file, fileNow) || !unchanged(fileNow, filePinned)) {
    return PutBack::Changed;
  }
  // Written through: the move is on the disk when it returns.
  if (!MoveFileExW(systemPath(backup).c_str(), systemPath(file).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Set for Failed alone; Done and Changed leave it 0.
    error = static_cast<int>(GetLastError());
    return PutBack::Failed;
  }
  return PutBack::Done;
}

FoundBackup findBackup(const std::string& path) {
  FoundBackup found;
  found.found = findBackupInto(path, found.file, found.backup, found.shownBackup);
  return found;
}

PutBackOutcome putBack(const std::string& backup, UniqueHandle backupOpen, const FileState& backupPinned,
                       const std::string& file, UniqueHandle fileOpen, const FileState& filePinned,
                       bool) {
  // The move is written through: no folder is left to flush.
  int error = 0;
  // Run before the outcome is built, which reads the error it sets.
  const PutBack route =
      putBackRoute(backup, std::move(backupOpen), backupPinned, file, std::move(fileOpen), filePinned, error);
  return PutBackOutcome{route, error, UniqueHandle()};
}

Result<> flushPutBackFolder(FileHandle) { return succeeded(); }

// What was written goes into a temporary file, compared once it is closed.
struct CComparingStream::State {
  FileHandle against = kNoFile;
  COwnedFile written;
};

CComparingStream::CComparingStream(FileHandle against) : state(new State) { state->against = against; }

CComparingStream::~CComparingStream() = default;

std::FILE* CComparingStream::open() {
  if (!state->written.createTemporary()) return nullptr;
  // The stream is made on the temporary file's handle, the same one matches() reads from later.
  const Result<std::FILE*> stream = openStream(state->written.handle(), "wb");
  return stream ? *stream : nullptr;
}

bool CComparingStream::matches() {
  FileState mine;
  FileState theirs;
  // Unequal lengths settle it without reading. Past this test one size bounds both files, and two
  // empty ones match without a read.
  if (!taken(stateOf(state->written.handle()), mine) || !taken(stateOf(state->against), theirs) || mine.size != theirs.size) {
    return false;
  }
  char a[16384];
  char b[16384];
  for (uint64_t at = 0; at < mine.size;) {
    // 40000 bytes are read as 16384, 16384 and 7232, so no read asks for bytes past the end.
    const size_t piece = mine.size - at < sizeof a ? static_cast<size_t>(mine.size - at) : sizeof a;
    if (!readAllAt(state->written.handle(), a, piece, at) || !readAllAt(state->against, b, piece, at) ||
        std::memcmp(a, b, piece) != 0) {
      return false;
    }
    at += piece;
  }
  return true;
}

}  // namespace platform
