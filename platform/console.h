// The conventions of the console the program runs in: its standard
// streams, which command-line conventions it follows (driver/options.cpp
// holds their rules). The language and encoding of the messages are the
// catalog's (messages/catalog_*.cpp).
#ifndef QUILLORN_PLATFORM_CONSOLE_H
#define QUILLORN_PLATFORM_CONSOLE_H

namespace platform {

/// POSIX: opens standard input, output and error on /dev/null when they are
/// closed at start, so that no file the program opens later takes their
/// number and receives its reports. Windows: nothing to do.
void openClosedStandardStreams();

/// Whether the program follows the POSIX conventions of a command: strict
/// options ("--help", "--version", an unknown option refused with status 2)
/// and every report on standard error, prefixed with the path of the file
/// it is about. Windows keeps the console program's options and streams.
bool posixConventions();

}  // namespace platform

#endif  // QUILLORN_PLATFORM_CONSOLE_H
