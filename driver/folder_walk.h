#ifndef QUILLORN_DRIVER_FOLDER_WALK_H
#define QUILLORN_DRIVER_FOLDER_WALK_H

#include <functional>
#include <string>

#include "platform/files.h"

/// One input that the walk found: the file in its open folder, and its
/// path (the folder's path as given joined with the names below it).
using InputVisit = std::function<void(const platform::FileInFolder& file, const std::string& path)>;

/// /S: walks the inputs that one path of the command line stands for, if
/// it names a folder (through a symbolic link too): every regular file
/// below it, at any depth, whose name ends in ".swf" in any letter case,
/// visited in the order of their paths' bytes as each folder is read, so
/// that the walk holds one open folder per level. Each folder is opened
/// through its parent's open folder and each file is given with its own
/// folder, so that nothing below the path is ever reached through a link:
/// a symbolic link (a reparse point) found there is passed over, and a
/// folder that a link replaced while the walk went on is reported and
/// passed over, setting `failed`. The program's own ".qui" files are not
/// taken. A folder that cannot be read is reported and passed over, and
/// `failed` set; the walk goes on with the rest.
/// @returns false, visiting nothing, where `path` names no folder: it
/// stands for itself.
bool walkInputs(const std::string& path, const InputVisit& visit, bool& failed);

/// Why the walk passed over an entry that a user may have meant as an input.
enum class PassedOver {
  NotRegular,  // a name ending in ".swf" that is a symbolic link, a device, a FIFO
  OwnName,     // a name beginning with ".qui", which the program keeps for its own files
};
/// Told, as the walk goes, of each entry it passes over so (-v); none by default.
using PassedOverHook = void (*)(const std::string& path, PassedOver why);
void setPassedOverHook(PassedOverHook hook);

#endif  // QUILLORN_DRIVER_FOLDER_WALK_H
