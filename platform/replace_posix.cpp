#include "platform/replace.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/copy.h"
#include "platform/files_posix.h"
#include "platform/handle.h"
#include "platform/interrupts_posix.h"
#include "platform/owned_file.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/taken.h"

namespace platform {

namespace {

const char kAccessAcl[] = "system.posix_acl_access";

// Every extended attribute of `from` onto `to`, the access ACL among them:
// its raw value is the whole ACL, so copying it keeps every entry without
// a library to translate it. A new file in a directory with a default ACL
// was given one the input may not have; that one goes. @returns false if
// any attribute cannot be kept.
bool copyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<size_t>(size) + 1);
  size = flistxattr(from, names.data(), names.size());
  if (size < 0) return false;
  bool hasAcl = false;
  for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
    if (valueSize < 0) return false;
    std::vector<char> value(static_cast<size_t>(valueSize) + 1);
    const ssize_t valueLength = fgetxattr(from, name, value.data(), value.size());
    if (valueLength < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(valueLength), 0) != 0) {
      return false;
    }
    if (std::strcmp(name, kAccessAcl) == 0) hasAcl = true;
  }
  if (hasAcl || fremovexattr(to, kAccessAcl) == 0) return true;
  return errno == ENODATA || errno == ENOTSUP;
}

// The file flags a user may set on a file of their own and a new file can
// take: no dump, no atime updates, synchronous writes, compression, secure
// deletion, undeletion. Immutable and append-only files are never written.
const int kUserFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_SECRM_FL |
                       FS_UNRM_FL;

// The flags `from` has of kUserFlags onto `to`. A file system without
// flags has none to keep. @returns false if a flag cannot be kept.
bool copyFlags(int from, int to) {
  int flags = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL;
  if ((flags & kUserFlags) == 0) return true;
  int made = 0;
  if (ioctl(to, FS_IOC_GETFLAGS, &made) != 0) return false;
  made = (made & ~kUserFlags) | (flags & kUserFlags);
  return ioctl(to, FS_IOC_SETFLAGS, &made) == 0;
}

// An append-only directory takes new files but never lets them go again.
// One that cannot be read (a drop box) cannot be asked, and is taken as
// an ordinary one.
bool isAppendOnlyDirectory(int folder) {
  const UniqueHandle directory(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  return directory && ioctl(static_cast<int>(directory.get()), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & FS_APPEND_FL) != 0;
}

const char kCapability[] = "security.capability";

bool atPathIs(int directory, const std::string& base, const FileState& pinned) {
  struct stat info;
  if (fstatat(directory, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FileState named;
  fromStat(info, named);
  return named.regular && sameFile(named, pinned);
}

// The last check before the input is replaced: its path still names the
// locked file, and nothing wrote to it.
bool inputAsPinned(int directory, const std::string& base, int input, const FileState& pinned) {
  FileState now;
  return atPathIs(directory, base, pinned) && taken(stateOf(input), now) && unchanged(now, pinned);
}

// The same once the file has been renamed, which changes its status time.
bool swappedOutAsPinned(int directory, const std::string& name, int input, const FileState& pinned) {
  FileState now;
  return atPathIs(directory, name, pinned) && taken(stateOf(input), now) && sameFile(now, pinned) &&
         now.size == pinned.size && now.modified == pinned.modified;
}

// The folder of `file` as a descriptor of this job's own (a copy of the
// one the file was found through: the same folder, never one found again
// by its path), its path for messages and the file's name there. A file
// without a folder has none.
bool openDirectoryOf(const FileInFolder& file, UniqueHandle& directory, std::string& directoryPath,
                     std::string& base) {
  directoryPath = file.folderPath;
  base = file.name;
  if (file.folder == kNoFile) return false;
  directory.reset(fcntl(static_cast<int>(file.folder), F_DUPFD_CLOEXEC, 0));
  return static_cast<bool>(directory);
}

// A drop box cannot be opened for reading, so it cannot be flushed.
void flushDirectory(int folder) {
  const UniqueHandle directory(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) fsync(static_cast<int>(directory.get()));
}

// Swaps the two names of `directory`. @returns 0, or the errno.
int exchange(int directory, const std::string& a, const std::string& b) {
  return renameat2(directory, a.c_str(), directory, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

}  // namespace

Result<InputPlace> createFileBeside(const FileInFolder& file, FileHandle input, const FileState& pinned,
                                    COwnedFile& beside) {
  const Report refused{MessageId::TempFileNotCreated, std::string()};
  // A second link would keep the old content, and be cut from the new.
  if (pinned.links != 1) return refused;
  struct stat owner;
  if (fstat(static_cast<int>(input), &owner) != 0) return failureNow(MessageId::TempFileNotCreated);
  UniqueHandle directoryOwner;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(file, directoryOwner, directoryPath, base)) return refused;
  const int directory = static_cast<int>(directoryOwner.get());
  if (isAppendOnlyDirectory(directory)) return refused;
  // Only a user who may write the file may replace it. Asked, not opened:
  // a file opened for writing tells its watchers it was written.
  if (!atPathIs(directory, base, pinned) ||
      faccessat(directory, base.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return failureNow(MessageId::TempFileNotCreated);
  }
  // Readable too: where it cannot take the input's place, it is the
  // source of the copy into the input.
  if (!beside.createUnique(directoryOwner, directoryPath)) return failureNow(MessageId::TempFileNotCreated);
  // The owner before the data: a change of owner after it would clear the
  // set-user-ID bit, and an owner that cannot be kept is found before any
  // work is done.
  if (fchown(static_cast<int>(beside.handle()), owner.st_uid, owner.st_gid) != 0) {
    const Report failed = failureNow(MessageId::TempFileNotCreated);
    beside.discard();
    return failed;
  }
  return InputPlace{base, file.givenPath};
}

namespace {

// The file swapped out of the input's place, now at `name`, becomes
// FILE.bak by a rename that never replaces. @returns 0, or the errno.
int keepSwappedOut(int directory, const std::string& name, const std::string& backup) {
  if (renameat2(directory, name.c_str(), directory, backup.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // Without it a link, which never replaces either, and the name let go.
  if (linkat(directory, name.c_str(), directory, backup.c_str(), 0) != 0) return errno;
  unlinkat(directory, name.c_str(), 0);
  return 0;
}

}  // namespace

static Replacement prepareRoute(COwnedFile& beside, FileHandle input) {
  const int fd = static_cast<int>(beside.handle());
  struct stat wanted;
  struct stat made;
  if (fstat(static_cast<int>(input), &wanted) != 0) return Replacement::Failed;
  // The mode after the data, whose writing clears set-user-ID and
  // set-group-ID, and after the ACL, which sets the group bits. The kernel
  // drops a set-group-ID bit it does not allow without a word: compare.
  if (!copyAttributes(static_cast<int>(input), fd) || !copyFlags(static_cast<int>(input), fd) ||
      fchmod(fd, wanted.st_mode & 07777) != 0 ||
      fstat(fd, &made) != 0 || (made.st_mode & 07777) != (wanted.st_mode & 07777) ||
      made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid) {
    return Replacement::Impossible;
  }
  return Replacement::Replaced;
}

static Replacement swapInRoute(COwnedFile& beside, const InputPlace& place, FileHandle input,
                               const FileState& pinned, bool backup) {
  const int directory = static_cast<int>(beside.folder());
  CInterruptsHeld held;
  // The path as given too: a link retargeted meanwhile names another file.
  FileState given;
  if ((!place.givenPath.empty() && (!taken(stateOf(place.givenPath), given) || !sameFile(given, pinned))) ||
      !inputAsPinned(directory, place.name, static_cast<int>(input), pinned)) {
    return Replacement::Changed;
  }
  const std::string backupName = place.name + ".bak";
  const int error = exchange(directory, beside.name(), place.name);
  if (error == 0) {
    // What another program did between the check and the swap is on the
    // file swapped out: if it changed, it goes back.
    if (!swappedOutAsPinned(directory, beside.name(), static_cast<int>(input), pinned)) {
      exchange(directory, beside.name(), place.name);
      return Replacement::Changed;
    }
    const int kept = backup ? keepSwappedOut(directory, beside.name(), backupName) : 0;
    if (kept != 0) {
      exchange(directory, beside.name(), place.name);
      return kept == EEXIST ? Replacement::BackupExists : Replacement::BackupNotMade;
    }
    if (!backup) unlinkat(directory, beside.name().c_str(), 0);
  } else if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
    return Replacement::Failed;
  } else {
    // Without the swap (an older kernel, a file system without it) the
    // last check stands just before the rename; the backup is a second
    // link of the input, made first.
    if (backup && linkat(directory, place.name.c_str(), directory, backupName.c_str(), 0) != 0) {
      return errno == EEXIST ? Replacement::BackupExists : Replacement::BackupNotMade;
    }
    if (renameat(directory, beside.name().c_str(), directory, place.name.c_str()) != 0) {
      if (backup) unlinkat(directory, backupName.c_str(), 0);
      return Replacement::Failed;
    }
  }
  beside.committed();
  return Replacement::Replaced;
}

static Replacement replaceBesideRoute(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                      const FileState& pinned, bool backup) {
  const Replacement prepared = prepareRoute(beside, input);
  if (prepared != Replacement::Replaced) return prepared;
  if (!flushToDisk(beside.handle())) return Replacement::Failed;
  const int directory = static_cast<int>(beside.folder());
  const Replacement swapped = swapInRoute(beside, place, input, pinned, backup);
  if (swapped != Replacement::Replaced) return swapped;
  // The backup is the input's own file: flushed, it is durable once its
  // name is.
  if (backup) flushToDisk(input);
  flushDirectory(directory);
  return Replacement::Replaced;
}

namespace {

std::string keptName(const std::string& base) { return ".qui-" + base + ".tmp"; }

// Whether `name` in `directory` is a regular file itself, not a link.
bool isFileAt(int directory, const std::string& name) {
  struct stat info;
  return fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

bool existsAt(int directory, const std::string& name) {
  struct stat info;
  return fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string pathIn(const std::string& directoryPath, const std::string& name) {
  return directoryPath == "." ? name : directoryPath == "/" ? "/" + name : directoryPath + "/" + name;
}

// A copy of the input (`input`, `size` bytes) as FILE.bak beside it: its
// bytes by a reflink where the file system has one, then its owner,
// attributes, mode and times, flushed, under a name of its own that an
// interrupt removes, and only then linked into place under FILE.bak.
Replacement makeBackupCopy(int directory, const std::string& directoryPath, const std::string& base, int input,
                           uint64_t size) {
  UniqueHandle folder(fcntl(directory, F_DUPFD_CLOEXEC, 0));
  COwnedFile copy;
  if (!folder || !copy.createUnique(folder, directoryPath)) return Replacement::BackupNotMade;
  const int fd = static_cast<int>(copy.handle());
  const std::string& name = copy.name();
  struct stat wanted;
  bool made = fstat(input, &wanted) == 0 &&
              (ioctl(fd, FICLONE, input) == 0 || copyRange(input, 0, fd, 0, size));
  if (made) {
    // As far as the running user may: another user's file becomes a
    // backup of the running user's own.
    if (fchown(fd, wanted.st_uid, wanted.st_gid) != 0) {
      // kept as it is
    }
    copyAttributes(input, fd);
    const struct timespec times[2] = {wanted.st_atim, wanted.st_mtim};
    made = fchmod(fd, wanted.st_mode & 07777) == 0 && futimens(fd, times) == 0 && flushToDisk(fd);
  }
  int error = 0;
  {
    CInterruptsHeld held;
    if (made && renameat2(directory, name.c_str(), directory, (base + ".bak").c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
      if ((error == EINVAL || error == ENOSYS || error == ENOTSUP) &&
          linkat(directory, name.c_str(), directory, (base + ".bak").c_str(), 0) == 0) {
        error = 0;
        unlinkat(directory, name.c_str(), 0);
      }
    }
    if (!made || error != 0) {
      copy.discard();
    } else {
      copy.committed();
    }
  }
  if (!made) return Replacement::BackupNotMade;
  if (error != 0) return error == EEXIST ? Replacement::BackupExists : Replacement::BackupNotMade;
  flushDirectory(directory);
  return Replacement::Replaced;
}

// Removes the backup made for a copy that then did not begin, if it is
// still the copy of `input`'s bytes made just now (`made`).
void removeUnusedBackup(int directory, const std::string& base, const struct stat& made) {
  struct stat now;
  const std::string name = base + ".bak";
  if (fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
      now.st_ino == made.st_ino) {
    unlinkat(directory, name.c_str(), 0);
  }
}

// What a write into the input takes from it: the kernel clears the
// set-user-ID and set-group-ID bits (for a user without CAP_FSETID) and
// the file capability on every write or reservation. Taken before, put back
// after, as far as the running user may.
struct PrivilegeBits {
  mode_t mode = 0;
  std::vector<char> capability;
  bool hasCapability = false;
};

bool takePrivilegeBits(int input, PrivilegeBits& bits) {
  struct stat info;
  if (fstat(input, &info) != 0) return false;
  bits.mode = info.st_mode & 07777;
  const ssize_t size = fgetxattr(input, kCapability, nullptr, 0);
  if (size <= 0) return true;
  bits.capability.resize(static_cast<size_t>(size));
  const ssize_t got = fgetxattr(input, kCapability, bits.capability.data(), bits.capability.size());
  bits.hasCapability = got > 0;
  bits.capability.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return true;
}

void putBackPrivilegeBits(int file, const PrivilegeBits& bits) {
  // A capability may be set by a user with CAP_SETFCAP alone; the owner
  // keeps the rest.
  if (bits.hasCapability && fgetxattr(file, kCapability, nullptr, 0) < 0) {
    fsetxattr(file, kCapability, bits.capability.data(), bits.capability.size(), 0);
  }
  struct stat now;
  if (fstat(file, &now) == 0 && (now.st_mode & 07777) != bits.mode) fchmod(file, bits.mode);
}

}  // namespace

Result<InputPlace> createKeptResult(const FileInFolder& file, COwnedFile& kept) {
  const Report refused{MessageId::TempFileNotCreated, std::string()};
  UniqueHandle directoryOwner;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(file, directoryOwner, directoryPath, base)) return refused;
  const int directory = static_cast<int>(directoryOwner.get());
  if (isAppendOnlyDirectory(directory)) return refused;
  const std::string name = keptName(base);
  if (kept.create(directoryOwner, directoryPath, name)) return InputPlace{base, file.givenPath};
  Report failed = failureNow(MessageId::TempFileNotCreated);
  // The input's lock is held and the input is whole: a file of that name
  // is a dead run's, cut or finished, and no one's result.
  if (isFileAt(directory, name) && unlinkat(directory, name.c_str(), 0) == 0) {
    if (kept.create(directoryOwner, directoryPath, name)) return InputPlace{base, file.givenPath};
    failed = failureNow(MessageId::TempFileNotCreated);
  }
  return failed;
}

std::string keptResultOf(const FileInFolder& file) {
  UniqueHandle directory;
  std::string directoryPath;
  std::string base;
  if (!openDirectoryOf(file, directory, directoryPath, base)) return std::string();
  struct stat info;
  const std::string name = keptName(base);
  if (fstatat(static_cast<int>(directory.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::string();
  }
  const Result<std::string> qualified = qualifyPath(pathIn(directoryPath, name));
  return qualified ? *qualified : std::string();
}

bool renameToKeptResult(COwnedFile& beside, const InputPlace& place) {
  const int directory = static_cast<int>(beside.folder());
  const std::string name = keptName(place.name);
  CInterruptsHeld held;
  if (renameat2(directory, beside.name().c_str(), directory, name.c_str(), RENAME_NOREPLACE) != 0) {
    // A file of that name is a dead run's (see createKeptResult), and is
    // replaced; without RENAME_NOREPLACE, the same is asked first.
    const int error = errno;
    const bool mayReplace = error == EEXIST ? isFileAt(directory, name)
                            : error == EINVAL || error == ENOSYS || error == ENOTSUP
                                ? !existsAt(directory, name) || isFileAt(directory, name)
                                : false;
    if (!mayReplace || renameat(directory, beside.name().c_str(), directory, name.c_str()) != 0) return false;
  }
  beside.renamed(name);
  return true;
}

Result<> writeBackRefusal(const FileInFolder& file, FileHandle input) {
  if (faccessat(folderOf(file), file.name.c_str(), W_OK,
                AT_EACCESS | (file.folder == kNoFile ? 0 : AT_SYMLINK_NOFOLLOW)) != 0) {
    return failureNow(MessageId::InputNotWritable);
  }
  int flags = 0;
  if (ioctl(static_cast<int>(input), FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
    return Report{MessageId::InputNotWritable, std::string(), EPERM};
  }
  return succeeded();
}

namespace {

BackupPlace backupPlaceAt(const FileInFolder& file, std::string& backupPath) {
  UniqueHandle directory;
  std::string directoryPath;
  std::string base;
  const bool opened = openDirectoryOf(file, directory, directoryPath, base);
  const std::string name = (base.empty() ? std::string("?") : base) + ".bak";
  taken(qualifyPath(pathIn(directoryPath, name)), backupPath);
  if (!opened) return BackupPlace::Unusable;
  struct stat info;
  if (fstatat(static_cast<int>(directory.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return BackupPlace::Exists;
  }
  if (errno != ENOENT) return BackupPlace::Unusable;
  if (faccessat(static_cast<int>(directory.get()), ".", W_OK | X_OK, AT_EACCESS) != 0 ||
      isAppendOnlyDirectory(static_cast<int>(directory.get()))) {
    return BackupPlace::Unusable;
  }
  return BackupPlace::Free;
}

}  // namespace

BackupSpot backupPlaceOf(const FileInFolder& file) {
  BackupSpot spot;
  spot.place = backupPlaceAt(file, spot.path);
  return spot;
}

namespace {

Replacement replaceFileRoute(const FileInFolder& file, FileHandle input, const FileState& pinned,
                             FileHandle source, CopyInto copyInto, bool backup) {
  FileState now;
  FileState result;
  if (!taken(stateOf(input), now) || !unchanged(now, pinned) || !namesPinned(file, pinned)) return Replacement::Changed;
  if (!taken(stateOf(source), result)) return Replacement::Failed;
  // Only a user who may write the file may replace it.
  const UniqueHandle writer(openIn(file, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!writer) return errno == ELOOP && file.folder != kNoFile ? Replacement::Changed : Replacement::Failed;
  const int fd = static_cast<int>(writer.get());
  // A file whose identity cannot be read is not written either.
  FileState opened;
  if (!taken(stateOf(writer.get()), opened)) return Replacement::Failed;
  if (!sameFile(opened, pinned)) return Replacement::Changed;
  PrivilegeBits bits;
  if (!takePrivilegeBits(static_cast<int>(input), bits)) return Replacement::Failed;

  UniqueHandle directory;
  std::string directoryPath;
  std::string base;
  struct stat backupMade = {};
  if (backup) {
    if (!openDirectoryOf(file, directory, directoryPath, base)) return Replacement::BackupNotMade;
    const Replacement made = makeBackupCopy(static_cast<int>(directory.get()), directoryPath, base,
                                            static_cast<int>(input), pinned.size);
    if (made != Replacement::Replaced) return made;
    if (fstatat(static_cast<int>(directory.get()), (base + ".bak").c_str(), &backupMade,
                AT_SYMLINK_NOFOLLOW) != 0) {
      return Replacement::Failed;
    }
  }
  // Held until the copy has ended: an interrupt never leaves the input
  // marked unfinished.
  CInterruptsHeld held;
  // The last check, against the pinned state: the copy makes it right
  // before its first write, after its own reading, and reserves the room
  // only then. A reservation changes the input's times (and counts as a
  // write for its bits, which come back whatever happens next), so from
  // there on the copy compares what the file holds instead.
  const LastCheck stillPinned = [&]() {
    FileState again;
    return namesPinned(file, pinned) && taken(stateOf(input), again) && unchanged(again, pinned);
  };
  const Reserve room = [&]() {
    if (result.size > pinned.size && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(result.size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      return false;
    }
    return true;
  };
  if (!stillPinned()) {
    if (backup) removeUnusedBackup(static_cast<int>(directory.get()), base, backupMade);
    return Replacement::Changed;
  }
  const CopyOutcome copied = copyInto(writer.get(), input, source, result.size, stillPinned, room);
  putBackPrivilegeBits(fd, bits);
  Replacement outcome = copied == CopyOutcome::Copied    ? Replacement::Replaced
                        : copied == CopyOutcome::Changed ? Replacement::Changed
                                                         : Replacement::Failed;
  // A file moved over the path meanwhile is another program's.
  if (outcome == Replacement::Replaced && !namesPinned(file, pinned)) outcome = Replacement::Changed;
  // What did not go into the input whole is the result the message names:
  // from here on an interrupt keeps it.
  if (outcome != Replacement::Replaced) forgetOnInterrupt(static_cast<int>(source));
  return outcome;
}

}  // namespace

// The routes' own returns are many; the error behind one that is not
// Replaced is the system's as the route left it.
ReplaceOutcome replaceWithFileBeside(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                     const FileState& pinned, bool backup) {
  const Replacement route = replaceBesideRoute(beside, place, input, pinned, backup);
  return ReplaceOutcome{route, route == Replacement::Replaced ? 0 : lastSystemError().code};
}

ReplaceOutcome prepareFileBeside(COwnedFile& beside, FileHandle input) {
  const Replacement route = prepareRoute(beside, input);
  return ReplaceOutcome{route, route == Replacement::Replaced ? 0 : lastSystemError().code};
}

ReplaceOutcome swapInFileBeside(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                const FileState& pinned, bool backup) {
  const Replacement route = swapInRoute(beside, place, input, pinned, backup);
  return ReplaceOutcome{route, route == Replacement::Replaced ? 0 : lastSystemError().code};
}

ReplaceOutcome replaceFile(const FileInFolder& file, FileHandle input, const FileState& pinned,
                           FileHandle source, CopyInto copyInto, bool backup) {
  const Replacement route = replaceFileRoute(file, input, pinned, source, copyInto, backup);
  return ReplaceOutcome{route, route == Replacement::Replaced ? 0 : lastSystemError().code};
}

}  // namespace platform
