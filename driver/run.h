#ifndef QUILLORN_DRIVER_RUN_H
#define QUILLORN_DRIVER_RUN_H

/// One run of the command, from the argument vector to the exit status:
/// 0 for the usage text (help, version), and where every input was
/// converted or skipped by the gate; 1 where any input or folder failed,
/// each failure reported before, the other inputs done all the same; 2 for
/// an unknown option (POSIX) and for /S without /O or /L, refused before
/// anything is done. /L has the status listFiles gives. An interrupt ends
/// the run as setUpInterrupts says.
int runQuillorn(int argc, char** argv);

#endif  // QUILLORN_DRIVER_RUN_H
