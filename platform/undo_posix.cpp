/*
 * Finds, opens and puts back a file's backup with POSIX calls, and checks a stream of bytes
 * against a file as they are written. putBack trusts names only after matching them with the
 * states pinned by its caller, renames while both handles are still held, and then flushes the
 * folder or hands it over. The comparing stream is a stdio stream whose callbacks share one State:
 * writes and seeks move its position, closing marks it finished, and matches() gives the verdict
 * from what they left there.
 */
#include "platform/undo.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/files_posix.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/taken.h"

namespace platform {

namespace {

// "a/b.swf" gives "a", "/b.swf" gives "/", and a bare "b.swf" gives ".", so the result can always
// be opened as a folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The state of the name itself, a link not followed.
bool linkStateOf(const std::string& path, FileState& state) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  fromStat(info, state);
  return true;
}

}  // namespace

// The links are resolved before ".bak" is added, so the backup is looked for beside the real file
// and not beside the link. lstat then judges the backup's own name: a link there is NotAFile, even
// one that leads to a regular file.
static BackupFound findBackupInto(const std::string& path, std::string& file, std::string& backup, std::string& shownBackup) {
  file = followLinks(path);
  backup = file + ".bak";
  if (!taken(qualifyPath(backup), shownBackup)) shownBackup = backup;
  struct stat info;
  if (lstat(backup.c_str(), &info) != 0) return BackupFound::None;
  return S_ISREG(info.st_mode) ? BackupFound::File : BackupFound::NotAFile;
}

Result<OpenedBackup> openBackup(const std::string& path) {
  FileState state;
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO of that name from
  // blocking until a writer comes; the test of state.regular then turns the FIFO away.
  UniqueHandle file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file || !taken(stateOf(file.get()), state)) return failureNow(MessageId::NotFromBackup);
  if (!state.regular) return Report{MessageId::NotFromBackup, std::string()};
  return OpenedBackup{std::move(file), state};
}

static PutBack putBackRoute(const std::string& backup, UniqueHandle backupOpen, const FileState& backupPinned,
                            const std::string& file, UniqueHandle fileOpen, const FileState& filePinned,
                            int& error, UniqueHandle* folderLeft) {
  error = 0;
  // Both stay open, and FILE locked, until the rename is done.
  const UniqueHandle heldBackup(std::move(backupOpen));
  const UniqueHandle heldFile(std::move(fileOpen));
  FileState backupNow;
  FileState fileNow;
  // The handles stay with the files that were opened, but rename goes by name, so the names are
  // looked up afresh and must still show the pinned states.
  if (!linkStateOf(backup, backupNow) || !backupNow.regular || !unchanged(backupNow, backupPinned) ||
      !linkStateOf(file, fileNow) || !unchanged(fileNow, filePinned)) {
    return PutBack::Changed;
  }
  if (rename(backup.c_str(), file.c_str()) != 0) {
    error = errno;
    return PutBack::Failed;
  }
  // The rename is durable only once the folder is: only then is the undo
  // reported.
  UniqueHandle folder(open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderLeft != nullptr) {
    *folderLeft = std::move(folder);
    return PutBack::Done;
  }
  if (!folder) return PutBack::Done;
  const Result<> flushed = flushPutBackFolder(folder.get());
  if (!flushed) error = flushed.report().systemError;
  return flushed ? PutBack::Done : PutBack::Failed;
}

FoundBackup findBackup(const std::string& path) {
  FoundBackup found;
  found.found = findBackupInto(path, found.file, found.backup, found.shownBackup);
  return found;
}

PutBackOutcome putBack(const std::string& backup, UniqueHandle backupOpen, const FileState& backupPinned,
                       const std::string& file, UniqueHandle fileOpen, const FileState& filePinned,
                       bool leaveFolderFlush) {
  int error = 0;
  UniqueHandle folder;
  // A statement of its own, as it fills error and folder, which the outcome below reads. The null
  // pointer is what tells putBackRoute to flush the folder itself.
  const PutBack route = putBackRoute(backup, std::move(backupOpen), backupPinned, file, std::move(fileOpen),
                                     filePinned, error, leaveFolderFlush ? &folder : nullptr);
  return PutBackOutcome{route, error, std::move(folder)};
}

Result<> flushPutBackFolder(FileHandle folder) {
  // EINVAL and EROFS mean that this folder cannot be flushed at all, not that a flush went wrong,
  // so they count as success.
  if (fsync(static_cast<int>(folder)) != 0 && errno != EINVAL && errno != EROFS) {
    return failureNow(MessageId::UndoFailed);
  }
  return succeeded();
}

// The comparison as the stream's callbacks keep it.
struct CComparingStream::State {
  FileHandle against = kNoFile;
  uint64_t size = 0;          // of `against`
  // Where the next byte goes; advanced by writes and set by seeks.
  uint64_t position = 0;
  uint64_t end = 0;           // one past the last byte written
  unsigned char header[8] = {};
  unsigned char headerWritten = 0;  // a bit for each header byte written
  bool differs = false;
  bool closed = false;
};

namespace {

using State = CComparingStream::State;

ssize_t compareWrite(void* cookie, const char* data, size_t length) {
  State& state = *static_cast<State*>(cookie);
  if (state.differs) return -1;
  size_t done = 0;
  // The header is kept, as its FileLength is written twice, and compared
  // once the stream is closed.
  while (done < length && state.position + done < 8) {
    const uint64_t at = state.position + done;
    state.header[at] = static_cast<unsigned char>(data[done]);
    // Four bytes written at position 4 set bits 4 to 7 (0xF0); writing them again changes the kept
    // bytes but no bit.
    state.headerWritten = static_cast<unsigned char>(state.headerWritten | (1u << at));
    ++done;
  }
  char read[16384];
  while (done < length) {
    const uint64_t at = state.position + done;
    // A first write of 20000 bytes puts 8 in the header and compares the rest in pieces of 16384
    // and 3608.
    const size_t piece = length - done < sizeof read ? length - done : sizeof read;
    // The size is tested first: a byte past the end of `against` is a difference too.
    if (at + piece > state.size || !readAllAt(state.against, read, piece, at) ||
        std::memcmp(read, data + done, piece) != 0) {
      state.differs = true;
      errno = EIO;
      return -1;
    }
    done += piece;
  }
  state.position += length;
  // Only ever grows, so that going back to rewrite the header does not shorten the length that
  // matches() tests.
  if (state.position > state.end) state.end = state.position;
  return static_cast<ssize_t>(length);
}

int compareSeek(void* cookie, off64_t* offset, int whence) {
  State& state = *static_cast<State*>(cookie);
  // SEEK_END counts from the end of what was written so far, not from the size of `against`.
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(state.position)
                                                                   : static_cast<int64_t>(state.end);
  const int64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  state.position = static_cast<uint64_t>(target);
  *offset = target;
  return 0;
}

// stdio hands over its buffered bytes before it calls this, so once closed is set every write has
// been compared.
int compareClose(void* cookie) {
  static_cast<State*>(cookie)->closed = true;
  return 0;
}

}  // namespace

CComparingStream::CComparingStream(FileHandle against) : state(new State) { state->against = against; }

CComparingStream::~CComparingStream() = default;

std::FILE* CComparingStream::open() {
  FileState file;
  if (!taken(stateOf(state->against), file)) return nullptr;
  state->size = file.size;
  cookie_io_functions_t functions = {};
  functions.write = compareWrite;
  functions.seek = compareSeek;
  functions.close = compareClose;
  // The stream keeps a bare pointer to the State, so this object must outlive it.
  return fopencookie(state.get(), "wb", functions);
}

bool CComparingStream::matches() {
  if (!state->closed || state->differs || state->end != state->size) return false;
  const size_t headerLength = state->end < 8 ? static_cast<size_t>(state->end) : 8;
  // Each header byte must have been written: all 8 give 255, and a file of 5 bytes needs the low
  // five bits, 31.
  if (state->headerWritten != static_cast<unsigned char>((1u << headerLength) - 1)) return false;
  char header[8];
  return readAllAt(state->against, header, headerLength, 0) && std::memcmp(header, state->header, headerLength) == 0;
}

}  // namespace platform
