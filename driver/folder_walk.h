#ifndef QUILLORN_DRIVER_FOLDER_WALK_H
#define QUILLORN_DRIVER_FOLDER_WALK_H

#include <functional>
#include <string>

#include "driver/report.h"
#include "platform/files.h"

/// Why the walk passed over an entry that a user may have meant as an input.
enum class PassedOver {
  NotRegular,  // a name ending in ".swf" that is a symbolic link, a device, a FIFO
  OwnName,     // a name beginning with ".qui", which the program keeps for its own files
};

/// What the walk tells the run as it goes, in the order of the paths; the
/// walk itself prints nothing.
struct WalkVisitor {
  /// One input found: the file in its open folder, and its path (the
  /// folder's path as given joined with the names below it).
  std::function<void(const platform::FileInFolder& file, const std::string& path)> input;
  /// A folder passed over because it cannot be read or a link replaced
  /// it: what to say of it. The run fails, but goes on with the rest.
  std::function<void(const Report& failure)> failure;
  /// An entry passed over that a user may have meant as an input; may be
  /// left empty.
  std::function<void(const std::string& path, PassedOver why)> passedOver;
};

/// /S: walks the inputs that one path of the command line stands for, if
/// it names a folder (through a symbolic link too): every regular file
/// below it, at any depth, whose name ends in ".swf" in any letter case,
/// visited in the order of their paths' bytes as each folder is read, so
/// that the walk holds one open folder per level. Each folder is opened
/// through its parent's open folder and each file is given with its own
/// folder, so that nothing below the path is ever reached through a link:
/// a symbolic link (a reparse point) found there is passed over, and a
/// folder that a link replaced while the walk went on is passed over as a
/// failure. The program's own ".qui" files are not taken. A folder that
/// cannot be read is passed over as a failure too (what was read of it
/// before is walked); the walk goes on with the rest.
/// @returns false, telling nothing, where `path` names no folder: it
/// stands for itself.
bool walkInputs(const std::string& path, const WalkVisitor& visitor);

#endif  // QUILLORN_DRIVER_FOLDER_WALK_H
