// Folders: what a walk of a tree of them needs from the system.
#ifndef QUILLORN_PLATFORM_FOLDERS_H
#define QUILLORN_PLATFORM_FOLDERS_H

#include <string>
#include <vector>

namespace platform {

/// @returns true if `path` names a folder, through a symbolic link too (a
/// link given by name is followed, as commands follow it).
bool isFolder(const std::string& path);

enum class EntryKind {
  RegularFile,
  Folder,
  Other,  // a symbolic link (or junction), a device, a FIFO, a socket
};

struct FolderEntry {
  std::string name;  // without the folder
  EntryKind kind;    // of the entry itself: a link is never followed
};

/// Reads the entries of the folder at `path` into `entries`, in the order
/// the system gives them, "." and ".." left out. @returns false when the
/// folder cannot be opened or read; `error` is then the system's error
/// (POSIX errno, Windows error code).
bool readFolder(const std::string& path, std::vector<FolderEntry>& entries, int& error);

/// `folder` and `name` joined by the system's separator; a folder that
/// already ends in one gets no second.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FOLDERS_H
