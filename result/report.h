#ifndef QUILLORN_RESULT_REPORT_H
#define QUILLORN_RESULT_REPORT_H

#include <string>

/// Every text the run can print, by what it says. Which bytes each one is
/// and on which stream it goes is decided in the driver's report.cpp alone;
/// every floor may name them, so that a failure is described where it happens.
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
  TempFileNotCreated,
  WriteBackFailed,     // detail: the path of the file that holds the result
  InputChanged,        // detail: the path of the file that holds the result
  InputBusyWaiting,    // detail: the qualified input path
  InputBusy,           // detail: the qualified input path
  InputNotWritable,    // detail: the qualified input path
  EarlierRunUnfinished,  // detail: the path of the file that holds the result
  EarlierRunNoResult,  // an input marked unfinished without a whole kept result
  ResultNotKept,       // /O: not written back, and the file of the result no longer holds it
  BackupExists,        // detail: the qualified path of FILE.bak
  BackupNotMade,       // detail: the qualified path of FILE.bak
  InitializeFailed,    // detail: the output stream's message
  WriteFailed,         // detail: the output stream's message
  TerminateFailed,     // detail: the output stream's message
  InflateInitFailed,   // detail: zlib's text
  InflateFailed,       // detail: zlib's text
  InflateEndFailed,    // detail: zlib's text
  FirstTagNotFileAttributes,  // a warning; detail: the qualified input path
  UnknownOption,       // detail: the option as given
  ListingWriteFailed,  // /L: standard output could not be written
  RevertedAbc,         // a warning; detail: the qualified input path
  FolderNotRead,       // /S; detail: the qualified path of the folder
  ReplacedByLink,      // detail: the qualified path of the folder or file
  RecursiveAlone,      // /S without /O or /L
  OutOfMemory,         // a memory allocation failed
  OutputNotSeekable,   // detail: the qualified output path
  BodyTooLong,         // detail: the qualified input path
  OutputIsTerminal,    // detail: the qualified output path
  NotFromBackup,       // /U; detail: the qualified path of FILE
  UndoFailed,          // /U; detail: the qualified path of FILE
  UndoAlone,           // /U with an option it does not go with
  UnknownSlashOption,  // POSIX; detail: the slash option as given
  MissingOperand,      // POSIX: no path, or too few for the mode
  BadJobs,             // POSIX: -j not a whole number from 1 up; detail: its value as given
  NotConverted,        // a two-path run skipped by the gate; detail: the qualified input path, number: its Version
  NotConvertedAvm1,    // the same, for a Version 9 movie that players run as AVM1
  NotConvertedAvm2,    // the same under /A: it plays as AVM2 already
  NotReverted,         // the same in revert mode
  LzmaFailed,          // detail: the qualified input path; reason: why
};

/// One thing to tell the user: which message, and the path or text it
/// names (empty for a message that names nothing). The pieces that fail
/// return one; only the run prints it.
struct Report {
  MessageId message;
  std::string detail;
  // The POSIX errno (or Windows error) of the failed system call behind the
  // report, 0 when none. On POSIX the system's text for it ends the line.
  int systemError = 0;
  // A number the text gives after the detail (a Version), where it has one.
  unsigned number = 0;
  // On POSIX a reason (a text of the message table) in parentheses after
  // the text, as the system's is; empty when none.
  std::string reason = std::string();
  // Whether what failed is the output's own writing (opening its stream,
  // writing it, finishing it), which another file may not meet: the stream
  // says so where it fails. Such a report is about the output file.
  bool ofOutput = false;
};

#endif  // QUILLORN_RESULT_REPORT_H
