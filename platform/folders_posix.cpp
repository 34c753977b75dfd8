/*
 * Tells whether a path is a folder and lists a folder's entries with their kinds through the POSIX
 * directory calls. For each entry readFolder asks kindOf, which takes the type that readdir gives
 * and examines the entry itself only when that type is unknown.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace platform {

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// What the entry itself is; a link stays a link.
EntryKind kindOf(int folder, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::RegularFile;
    case DT_DIR: return EntryKind::Folder;
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
  }
  // Some file systems leave the type to a look of its own.
  struct stat info;
  // Looked up relative to the open folder, without following a link. An entry that has vanished
  // meanwhile counts as Other.
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISREG(info.st_mode)) return EntryKind::RegularFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

}  // namespace

// Appends to `entries` without clearing it; after a read error the entries found so far remain
// there.
bool readFolder(const std::string& path, std::vector<FolderEntry>& entries, int& error) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    error = errno;
    return false;
  }
  bool read = true;
  for (;;) {
    // readdir says an error only through errno.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) {
        // Saved before closedir, which may change errno.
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

std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace platform
