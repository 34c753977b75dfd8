#ifndef QUILLORN_DRIVER_LIST_FILES_H
#define QUILLORN_DRIVER_LIST_FILES_H

#include "driver/options.h"

/// /L: lists every path of the command line on standard output, a header
/// line and then one line per path, in the mode /R chooses, and writes
/// nothing anywhere else; a path that cannot be opened or read is reported
/// on standard error too. With /S each path stands for the inputs that
/// walkInputs finds. @returns 0 when no line says "refuse" and every folder
/// could be read, else 1.
int listFiles(const CommandLine& line);

#endif  // QUILLORN_DRIVER_LIST_FILES_H
