/*
 * Opens and reads folders and finds the folder that holds a user's file, working from open
 * descriptors where it can. A walk opens a folder by path with openFolder, lists it with
 * readFolder and goes down with openFolderIn, which looks names up in the open parent and refuses
 * links. placeOfPath takes the other way: it follows the links of a given path first and then
 * opens the folder of the real file. The static helpers hand back errno values, which the public
 * functions turn into reports.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/files_posix.h"

namespace platform {

// A path that cannot be looked up gives false, just like one that names a file.
bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// What the entry itself is; a link stays a link.
EntryKind kindOf(int folder, const char* name, unsigned char type) {
  switch (type) {
    // The type that came with the entry saves a system call for it.
    case DT_REG: return EntryKind::RegularFile;
    case DT_DIR: return EntryKind::Folder;
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
  }
  // Some file systems leave the type to a look of its own.
  struct stat info;
  // An entry that vanished since it was listed is kept as Other.
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISREG(info.st_mode)) return EntryKind::RegularFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}


}  // namespace

// Follows links in the last component only; the kernel resolves those before it. A link to a
// missing file gives the path of that missing file. A loop of links ends after 40 steps with a
// path that is still a link.
std::string followLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // Some links, such as those in /proc, report size 0, so 255 is assumed. For size 10 the buffer
    // has 12 bytes and readlink may fill 11: a length of 10 is complete, but 11 may be a cut
    // target, and the link is then left unfollowed.
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    if (length < 0 || static_cast<size_t>(length) >= target.size() - 1) return path;
    const std::string text(target.data(), static_cast<size_t>(length));
    if (!text.empty() && text[0] == '/') {
      path = text;
    } else {
      const size_t slash = path.rfind('/');
      // A relative target counts from the link's folder: /a/b/link to ../c becomes /a/b/../c. The
      // dots stay for the kernel, because b may be a link itself.
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + text;
    }
  }
  return path;
}

static bool openFolderInto(const std::string& path, UniqueHandle& folder, int& error) {
  folder.reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
  error = folder ? 0 : errno;
  return static_cast<bool>(folder);
}

// Link is kept apart from Failed because openFolderIn reports it as ReplacedByLink, without an
// errno.
enum class FolderOpen { Opened, Link, Failed };

static FolderOpen openFolderInto(FileHandle parent, const std::string& /*parentPath*/, const std::string& name,
                                 UniqueHandle& folder, int& error) {
  // The lookup starts at the open parent, so renaming or replacing the parent's path meanwhile
  // does not lead elsewhere. O_NOFOLLOW guards the last component only, so `name` must be a single
  // one.
  folder.reset(openat(static_cast<int>(parent), name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (folder) return FolderOpen::Opened;
  error = errno;
  // O_NOFOLLOW says ELOOP for a link, and O_DIRECTORY may say ENOTDIR first.
  struct stat info;
  // ENOTDIR also comes for a plain file, so a look at the entry itself decides. `error` was saved
  // before, as fstatat may change errno.
  if (error == ELOOP || (error == ENOTDIR && fstatat(static_cast<int>(parent), name.c_str(), &info,
                                                     AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))) {
    return FolderOpen::Link;
  }
  return FolderOpen::Failed;
}

static bool readFolderInto(FileHandle handle, std::vector<FolderEntry>& entries, int& error) {
  // A copy of the descriptor of its own: closing the stream leaves the
  // folder open for the walk below it.
  const int copy = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  DIR* folder = copy < 0 ? nullptr : fdopendir(copy);
  if (folder == nullptr) {
    error = errno;
    // Only a failed fdopendir leaves the copy to be closed here; otherwise closedir closes it.
    if (copy >= 0) close(copy);
    return false;
  }
  bool read = true;
  for (;;) {
    // readdir says an error only through errno.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) {
        error = errno;
        read = false;
      }
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back(FolderEntry{entry->d_name, kindOf(dirfd(folder), entry->d_name, entry->d_type)});
  }
  closedir(folder);
  return read;
}

static void placeOfPathInto(const std::string& path, UniqueHandle& folder, FileInFolder& file) {
  file = FileInFolder();
  file.givenPath = path;
  const std::string real = followLinks(path);
  const size_t slash = real.rfind('/');
  // The name f gives ".", /f gives "/" and /a/f gives "/a".
  const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  // O_PATH: a folder that may be written but not read (a drop box) still
  // takes the new file and the rename.
  struct stat info;
  // A path that ends in a slash, "." or ".." has no name that could be looked up as an entry of
  // its folder.
  if (!base.empty() && base != "." && base != "..") {
    folder.reset(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder && fstatat(static_cast<int>(folder.get()), base.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      // A borrowed value: `folder` remains the owner and has to outlive `file`.
      file.folder = folder.get();
      file.folderPath = folderPath;
      file.name = base;
      return;
    }
  }
  folder.reset();
  file.name = path;
}

// An empty folder gives /name, a path from the root; the current folder has to be passed as ".".
std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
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

FolderRead readFolder(FileHandle folder, const std::string& /*path*/) {
  FolderRead read;
  int error = 0;
  if (!readFolderInto(folder, read.entries, error)) read.read = Report{MessageId::FolderNotRead, std::string(), error};
  return read;
}

FolderPlace placeOfPath(const std::string& path) {
  FolderPlace place;
  // Moving the handle out with the place does not change its value, so file.folder stays valid.
  placeOfPathInto(path, place.folder, place.file);
  return place;
}

}  // namespace platform
