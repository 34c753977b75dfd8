#ifndef QUILLORN_DRIVER_REPORT_H
#define QUILLORN_DRIVER_REPORT_H

#include <string>

#include "result/report.h"

/// The files a run is about. On POSIX a report whose text names no file
/// begins with the path of its file and ": ": the output's for a report of
/// the output stream, the input's for every other (under /O, where `output`
/// stays empty, the input's for all); none while both are empty.
struct ReportFiles {
  std::string input;   // qualified
  std::string output;  // qualified; empty under /O
};

enum class Channel { StandardOutput, StandardError };

/// @returns the stream that `message` goes to in the Windows console's form;
/// on POSIX report() puts every report on standard error.
Channel channelOf(MessageId message);

/// @returns the message's own text for `report`, as the Windows console
/// program prints it.
std::string reportText(const Report& report);

/// A piece of what the run prints: its stream, its bytes, and whether the
/// stream is flushed after them (as a report and a -v line are, to be seen
/// at once also through a pipe).
struct OutputPiece {
  Channel channel;
  std::string text;
  bool flush;
};

/// Where a thread's output goes in place of the streams while it works on
/// one item of a batch (driver/batch.h), so that only the run prints.
class COutputSink {
 public:
  virtual ~COutputSink() = default;
  /// `seenAtOnce`: a notice that the user must see while the run waits
  /// (another program's lock), printed as soon as the order allows.
  virtual void take(OutputPiece piece, bool seenAtOnce) = 0;
};

/// Sends this thread's output (reports, -v lines, listing lines) to `sink`;
/// nullptr: to the streams again.
void captureOutput(COutputSink* sink);

/// Writes `piece` to this thread's sink, or where it has none to its stream.
void writeOutput(OutputPiece piece, bool seenAtOnce = false);

/// The run's own printing: `piece` on its stream, whole, never mingled with
/// another thread's.
void printOutput(const OutputPiece& piece);

/// Composes `report` and writes it as writeOutput does: the one place that
/// makes a report's line. On
/// POSIX that is standard error, with the path of its file in front where
/// the text names none, bytes below 0x20 and 0x7F of a path shown as "?",
/// the system's text for `systemError` in parentheses, in the messages'
/// language, and a line break at the end.
void report(const Report& report, const ReportFiles& files = ReportFiles());

/// @returns `path` as reports print it: in the console's form, with bytes
/// below 0x20 and 0x7F shown as "?".
std::string printedPath(const std::string& path);

/// Prints the usage text on standard output.
void reportUsage(unsigned major, unsigned minor, unsigned patch, unsigned build);

/// POSIX: after getopt_long's own report of a refused option, the line
/// that points at the help (standard error).
void reportTryHelp();

/// POSIX: prints the help (standard output).
void reportHelp();

/// POSIX: prints the version line (standard output).
void reportVersion(unsigned major, unsigned minor, unsigned patch, unsigned build);

#endif  // QUILLORN_DRIVER_REPORT_H
