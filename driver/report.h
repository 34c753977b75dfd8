#ifndef QUILLORN_DRIVER_REPORT_H
#define QUILLORN_DRIVER_REPORT_H

#include <string>

/// Every text the run can print, by what it says. Which bytes each one is
/// and on which stream it goes is decided in report.cpp alone.
enum class MessageId {
  NoInputPath,
  NoOutputPath,
  TooManyPaths,
  SameFile,
  InputNotFound,       // detail: the qualified input path
  InputNotOpened,      // detail: the qualified input path
  InputReadFailed,     // detail: the qualified input path
  NotSwf,              // detail: the qualified input path
  NotRegularFile,      // detail: the qualified input path
  PathNotResolved,     // detail: the path as given
  LzmaNotSupported,
  TempFileNotCreated,
  WriteBackFailed,     // detail: the path of the file that holds the result
  InputChanged,        // detail: the path of the file that holds the result
  InputBusyWaiting,    // detail: the qualified input path
  InputBusy,           // detail: the qualified input path
  InitializeFailed,    // detail: the output stream's message
  WriteFailed,         // detail: the output stream's message
  TerminateFailed,     // detail: the output stream's message
  InflateInitFailed,   // detail: zlib's text
  InflateFailed,       // detail: zlib's text
  InflateEndFailed,    // detail: zlib's text
  FirstTagNotFileAttributes,  // a warning; detail: the qualified input path
};

/// One thing to tell the user: which message, and the path or text it
/// names (empty for a message that names nothing). The pieces that fail
/// return one; only the run prints it.
struct Report {
  MessageId message;
  std::string detail;
};

enum class Channel { StandardOutput, StandardError };

/// @returns the stream that `message` goes to.
Channel channelOf(MessageId message);

/// @returns the bytes that report() prints for `report`.
std::string reportText(const Report& report);

/// Prints `report` on its stream. The one place that prints a report.
void report(const Report& report);

/// Prints the usage text on standard output.
void reportUsage(unsigned major, unsigned minor, unsigned patch, unsigned build);

#endif  // QUILLORN_DRIVER_REPORT_H
