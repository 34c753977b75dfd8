// Folders: what a walk of a tree of them needs from the system, and the
// folder that a single file is worked in.
#ifndef QUILLORN_PLATFORM_FOLDERS_H
#define QUILLORN_PLATFORM_FOLDERS_H

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"
#include "result/result.h"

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
/// name is followed). A failure is FolderNotRead, naming nothing, with the
/// system's error.
Result<UniqueHandle> openFolder(const std::string& path);

/// Opens the folder `name` of the open folder `parent` (at `parentPath`)
/// for reading its entries, never through a link. The failures name
/// nothing: ReplacedByLink where the name is a symbolic link (Windows: a
/// reparse point) or the folder opened lies outside `parent`; else
/// FolderNotRead with the system's error.
Result<UniqueHandle> openFolderIn(FileHandle parent, const std::string& parentPath, const std::string& name);

/// The entries of a folder, and whether all were read.
struct FolderRead {
  std::vector<FolderEntry> entries;  // those read, even where `read` failed
  Result<> read;                     // FolderNotRead, naming nothing, with the system's error
};

/// Reads the entries of the open folder `folder` (at `path`), in the order
/// the system gives them, "." and ".." left out.
FolderRead readFolder(FileHandle folder, const std::string& path);

/// The place of a file: its folder, open (or none), and its name in it.
struct FolderPlace {
  UniqueHandle folder;  // what file.folder is; closing it ends the place
  FileInFolder file;
};

/// The place of the file that the user named `path`: the folder of its
/// real file (the links of its last component followed, as the kernel
/// follows them), opened once, and the real file's name in it; `givenPath`
/// is `path`. Where no such folder holds the file (its name removed,
/// reached through /dev/fd), a place without a folder, whose name is
/// `path` itself.
FolderPlace placeOfPath(const std::string& path);

/// `folder` and `name` joined by the system's separator; a folder that
/// already ends in one gets no second.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FOLDERS_H
