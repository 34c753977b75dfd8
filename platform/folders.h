// Folders: what a walk of a tree of them needs from the system, and the
// folder that a single file is worked in.
#ifndef QUILLORN_PLATFORM_FOLDERS_H
#define QUILLORN_PLATFORM_FOLDERS_H

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"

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

/// Opens the folder at `path` for reading its entries (a link given by
/// name is followed). @returns false with the system's error in `error`.
bool openFolder(const std::string& path, UniqueHandle& folder, int& error);

enum class FolderOpen { Opened, Link, Failed };

/// Opens the folder `name` of the open folder `parent` (at `parentPath`)
/// for reading its entries, never through a link: Link where the name is a
/// symbolic link (Windows: a reparse point) or the folder opened lies
/// outside `parent`; Failed with the system's error in `error`.
FolderOpen openFolderIn(FileHandle parent, const std::string& parentPath, const std::string& name,
                        UniqueHandle& folder, int& error);

/// Reads the entries of the open folder `folder` (at `path`) into
/// `entries`, in the order the system gives them, "." and ".." left out.
/// @returns false when it cannot be read; `error` is then the system's
/// error (POSIX errno, Windows error code).
bool readFolder(FileHandle folder, const std::string& path, std::vector<FolderEntry>& entries, int& error);

/// The place of the file that the user named `path`: the folder of its
/// real file (the links of its last component followed, as the kernel
/// follows them), opened once into `folder`, and the real file's name in
/// it; `givenPath` is `path`. Where no such folder holds the file (its
/// name removed, reached through /dev/fd), a place without a folder, whose
/// name is `path` itself.
void placeOfPath(const std::string& path, UniqueHandle& folder, FileInFolder& file);

/// `folder` and `name` joined by the system's separator; a folder that
/// already ends in one gets no second.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FOLDERS_H
