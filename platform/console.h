// The conventions of the console the program runs in: its standard
// streams, the encoding of its messages, which command-line conventions it
// follows (driver/options.cpp holds their rules).
#ifndef QUILLORN_PLATFORM_CONSOLE_H
#define QUILLORN_PLATFORM_CONSOLE_H

namespace platform {

/// POSIX: opens standard input, output and error on /dev/null when they are
/// closed at start, so that no file the program opens later takes their
/// number and receives its reports. Windows: nothing to do.
void openClosedStandardStreams();

/// Whether messages are to be written in CP932 (Shift_JIS) rather than
/// UTF-8. POSIX: takes the locale from the environment and answers from its
/// codeset (SHIFT_JIS, SJIS, CP932, WINDOWS-31J or SHIFT_JISX0213, in any
/// letter case); Windows: always, for the console's code page 932.
bool messagesInShiftJis();

/// Whether messages are to be written in EUC-JP. POSIX: for the codesets
/// EUC-JP, EUCJP and EUC-JISX0213 of the locale, in any letter case;
/// Windows: never.
bool messagesInEucJp();

/// Whether the program follows the POSIX conventions of a command: strict
/// options ("--help", "--version", an unknown option refused with status 2)
/// and every report on standard error, prefixed with the path of the file
/// it is about. Windows keeps the console program's options and streams.
bool posixConventions();

}  // namespace platform

#endif  // QUILLORN_PLATFORM_CONSOLE_H
