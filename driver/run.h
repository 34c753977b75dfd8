#ifndef QUILLORN_DRIVER_RUN_H
#define QUILLORN_DRIVER_RUN_H

/// One run of the command, from the argument vector to the exit status:
/// 0 for the usage text (help, version), an input skipped by the version
/// gate and a finished conversion; 1 for every failure, each reported
/// before; 2 for an unknown option (POSIX) and for /S without /O or /L,
/// refused before anything is done.
int runQuillorn(int argc, char** argv);

#endif  // QUILLORN_DRIVER_RUN_H
