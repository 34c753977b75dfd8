#ifndef QUILLORN_DRIVER_UNDO_H
#define QUILLORN_DRIVER_UNDO_H

#include "driver/options.h"

/// /U: for each path of the command line (with /S, each input that
/// walkInputs finds below a folder) whose FILE.bak exists, puts FILE.bak back
/// in FILE's place by one rename, made durable, but only where FILE holds
/// exactly what this program makes of FILE.bak (a conversion, with or
/// without /A, or a revert), as converting FILE.bak again, into a
/// comparison and nowhere else, shows. Any other pair (FILE changed since,
/// an older FILE.bak of its own, a FILE.bak that is no regular file) is
/// left as it is and reported. A FILE without FILE.bak is passed over (a
/// line under -v). An interrupt leaves each pair as it was or undone.
/// @returns 0 when every pair with a backup was put back, else 1.
int undoFiles(const CommandLine& line);

#endif  // QUILLORN_DRIVER_UNDO_H
