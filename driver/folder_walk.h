#ifndef QUILLORN_DRIVER_FOLDER_WALK_H
#define QUILLORN_DRIVER_FOLDER_WALK_H

#include <string>
#include <vector>

/// /S: the inputs that one path of the command line stands for. A path
/// that names a folder (through a symbolic link too) stands for every
/// regular file below it, at any depth, whose name ends in ".swf" in any
/// letter case, sorted by their bytes; symbolic links below it are not
/// followed (a link to a folder or to a file is passed over, so that no
/// file is reached twice), nor are the program's own ".qui" files taken.
/// Each is the folder's path as given joined with the names below it. Any
/// other path stands for itself. A folder that cannot be read is reported
/// and passed over, and `failed` set; the walk goes on with the rest.
std::vector<std::string> inputsOf(const std::string& path, bool& failed);

/// Why the walk passed over an entry that a user may have meant as an input.
enum class PassedOver {
  NotRegular,  // a name ending in ".swf" that is a symbolic link, a device, a FIFO
  OwnName,     // a name beginning with ".qui", which the program keeps for its own files
};
/// Told, as the walk goes, of each entry it passes over so (-v); none by default.
using PassedOverHook = void (*)(const std::string& path, PassedOver why);
void setPassedOverHook(PassedOverHook hook);

#endif  // QUILLORN_DRIVER_FOLDER_WALK_H
