#include "driver/report.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

#include "messages/messages.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

struct Entry {
  const char* text;  // a printf format taking the detail when `named`
  bool named;
  Channel channel;
};

// The one table from a message to its bytes and stream.
Entry entryOf(MessageId message) {
  const Channel out = Channel::StandardOutput;
  const Channel err = Channel::StandardError;
  switch (message) {
    case MessageId::NoInputPath: return {msg::kNoInputPath, false, err};
    case MessageId::NoOutputPath: return {msg::kNoOutputPath, false, err};
    case MessageId::TooManyPaths: return {msg::kTooManyPaths, false, err};
    case MessageId::SameFile: return {msg::kSameFile, false, err};
    case MessageId::InputNotFound: return {msg::kInputNotFound, true, err};
    case MessageId::InputNotOpened: return {msg::kInputNotOpened, true, err};
    case MessageId::InputReadFailed: return {msg::kInputReadFailed, true, err};
    case MessageId::NotSwf: return {msg::kNotSwf, true, err};
    case MessageId::NotRegularFile: return {msg::kNotRegularFile, true, err};
    case MessageId::PathNotResolved: return {msg::kPathNotResolved, true, err};
    case MessageId::TempFileNotCreated: return {msg::kTempFileNotCreated, false, err};
    case MessageId::WriteBackFailed: return {msg::kWriteBackFailed, true, err};
    case MessageId::InputChanged: return {msg::kInputChanged, true, err};
    case MessageId::InputBusyWaiting: return {msg::kInputBusyWaiting, true, err};
    case MessageId::InputBusy: return {msg::kInputBusy, true, err};
    case MessageId::InputNotWritable: return {msg::kInputNotWritable, true, err};
    case MessageId::EarlierRunUnfinished: return {msg::kEarlierRunUnfinished, true, err};
    case MessageId::EarlierRunNoResult: return {msg::kEarlierRunNoResult, false, err};
    case MessageId::ResultNotKept: return {msg::kResultNotKept, false, err};
    case MessageId::BackupExists: return {msg::kBackupExists, true, err};
    case MessageId::BackupNotMade: return {msg::kBackupNotMade, true, err};
    // The output stream's failures are the console program's stream messages,
    // which its callers read on standard output.
    case MessageId::InitializeFailed: return {msg::kInitializeFailed, true, out};
    case MessageId::WriteFailed: return {msg::kWriteFailed, true, out};
    case MessageId::TerminateFailed: return {msg::kTerminateFailed, true, out};
    case MessageId::InflateInitFailed: return {msg::kInflateInitFailed, true, err};
    case MessageId::InflateFailed: return {msg::kInflateFailed, true, err};
    case MessageId::InflateEndFailed: return {msg::kInflateEndFailed, true, err};
    case MessageId::FirstTagNotFileAttributes: return {msg::kFirstTagNotFileAttributes, true, err};
    case MessageId::UnknownOption: return {msg::kUnknownOption, true, err};
    case MessageId::ListingWriteFailed: return {msg::kListingWriteFailed, false, err};
    case MessageId::RevertedAbc: return {msg::kRevertedAbc, true, err};
    case MessageId::FolderNotRead: return {msg::kFolderNotRead, true, err};
    case MessageId::ReplacedByLink: return {msg::kReplacedByLink, true, err};
    case MessageId::RecursiveAlone: return {msg::kRecursiveAlone, false, err};
    case MessageId::OutOfMemory: return {msg::kOutOfMemory, false, err};
    case MessageId::OutputNotSeekable: return {msg::kOutputNotSeekable, true, err};
    case MessageId::BodyTooLong: return {msg::kBodyTooLong, true, err};
    case MessageId::OutputIsTerminal: return {msg::kOutputIsTerminal, true, err};
    case MessageId::NotFromBackup: return {msg::kNotFromBackup, true, err};
    case MessageId::UndoFailed: return {msg::kUndoFailed, true, err};
    case MessageId::UndoAlone: return {msg::kUndoAlone, false, err};
    case MessageId::UnknownSlashOption: return {msg::kUnknownSlashOption, true, err};
    case MessageId::MissingOperand: return {msg::kMissingOperand, false, err};
    case MessageId::BadJobs: return {msg::kBadJobs, true, err};
    case MessageId::NotConverted: return {msg::kNotConverted, true, err};
    case MessageId::NotConvertedAvm1: return {msg::kNotConvertedAvm1, true, err};
    case MessageId::NotConvertedAvm2: return {msg::kNotConvertedAvm2, true, err};
    case MessageId::NotReverted: return {msg::kNotReverted, true, err};
    case MessageId::LzmaFailed: return {msg::kLzmaFailed, true, err};
  }
  return {"", false, err};
}

// Whether the detail of `message` is a path; the others carry a text of the
// output stream or of zlib, already in the messages' encoding.
bool detailIsPath(MessageId message) {
  switch (message) {
    case MessageId::InitializeFailed:
    case MessageId::WriteFailed:
    case MessageId::TerminateFailed:
    case MessageId::InflateInitFailed:
    case MessageId::InflateFailed:
    case MessageId::InflateEndFailed:
      return false;
    default:
      return true;
  }
}

// Whether the text names the file that the report is about.
bool namesItsFile(MessageId message) {
  switch (message) {
    case MessageId::InputNotFound:
    case MessageId::InputNotOpened:
    case MessageId::InputReadFailed:
    case MessageId::NotSwf:
    case MessageId::NotRegularFile:
    case MessageId::PathNotResolved:
    case MessageId::FirstTagNotFileAttributes:
    case MessageId::RevertedAbc:
    case MessageId::FolderNotRead:
    case MessageId::ReplacedByLink:
    case MessageId::UnknownOption:
    case MessageId::InputBusyWaiting:
    case MessageId::InputBusy:
    case MessageId::OutputNotSeekable:
    case MessageId::OutputIsTerminal:
    case MessageId::BodyTooLong:
    case MessageId::InputNotWritable:
    case MessageId::NotFromBackup:
    case MessageId::UndoFailed:
    case MessageId::UnknownSlashOption:
    case MessageId::BadJobs:
    case MessageId::NotConverted:
    case MessageId::NotConvertedAvm1:
    case MessageId::NotConvertedAvm2:
    case MessageId::NotReverted:
    case MessageId::LzmaFailed:
      return true;
    default:
      return false;
  }
}

// Whether the detail is a path or an argument, as the user's bytes.
bool detailIsTyped(MessageId message) {
  return namesItsFile(message) || message == MessageId::WriteBackFailed ||
         message == MessageId::InputChanged || message == MessageId::EarlierRunUnfinished ||
         message == MessageId::BackupExists || message == MessageId::BackupNotMade;
}

// A name is printed as its bytes, but control bytes would drive the terminal.
std::string printable(std::string name) {
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name;
}

// Every POSIX report begins with the program's name, as other commands'
// do, so that a script's log tells whose message it is.
const char kProgramPrefix[] = "quillorn: ";

// The English texts of the output stream name their file themselves, with
// "%s" in the stream's text; the Japanese ones keep their old form, the
// file in front.
const char kFilePlace[] = "%s";

// What the POSIX program prints for `report` about `files`.
std::string posixReportText(const Report& report, const ReportFiles& files) {
  Report shown = report;
  if (detailIsTyped(report.message)) shown.detail = printable(report.detail);
  std::string text = reportText(shown);
  if (!namesItsFile(report.message)) {
    // A batch log must tell which of many files failed.
    const std::string& file =
        report.ofOutput && !files.output.empty() ? files.output : files.input;
    const size_t place = report.ofOutput ? text.find(kFilePlace) : std::string::npos;
    if (place != std::string::npos) {
      text.replace(place, sizeof kFilePlace - 1, printedPath(file));
    } else if (!file.empty()) {
      text = printedPath(file) + ": " + text;
    }
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // A reason of the program's own (a text of the table), then why the
  // system refused, as the system says it. The Japanese texts of a failed
  // write keep their own words for the latter, as the console program's.
  const bool ownReason =
      msg::translated() && (report.message == MessageId::WriteFailed || report.message == MessageId::TerminateFailed);
  std::string reasons;
  if (!report.reason.empty()) reasons += " (" + report.reason + ")";
  if (report.systemError != 0 && !ownReason) {
    reasons += " (" + platform::systemErrorText(report.systemError, msg::translated()) + ")";
  }
  if (!reasons.empty()) {
    // After the first line: a text of two lines ends its first with them.
    const size_t lineEnd = text.find('\n');
    text.insert(lineEnd == std::string::npos ? text.size() : lineEnd, reasons);
  }
  return kProgramPrefix + text + '\n';
}

}  // namespace

Channel channelOf(MessageId message) { return entryOf(message).channel; }

std::string printedPath(const std::string& path) { return printable(platform::displayPath(path)); }

std::string reportText(const Report& report) {
  Entry entry = entryOf(report.message);
  // Where zlib has no text, the stream ended before its end.
  if (report.message == MessageId::InflateFailed && report.detail == msg::kNoZlibMessage) {
    entry = Entry{msg::kInflateEndedEarly, false, entry.channel};
  }
  if (!entry.named) return entry.text;
  const std::string detail = detailIsPath(report.message) ? platform::displayPath(report.detail) : report.detail;
  // A text without a number leaves the one passed unread.
  const int length = std::snprintf(nullptr, 0, entry.text, detail.c_str(), report.number);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), entry.text, detail.c_str(), report.number);
  text.resize(static_cast<size_t>(length));
  return text;
}

namespace {

// A line is written whole: two threads' reports never mingle in one.
std::mutex reportLock;

thread_local COutputSink* threadSink = nullptr;

std::FILE* streamOf(Channel channel) { return channel == Channel::StandardOutput ? stdout : stderr; }

}  // namespace

void captureOutput(COutputSink* sink) { threadSink = sink; }

void printOutput(const OutputPiece& piece) {
  std::FILE* stream = streamOf(piece.channel);
  const std::lock_guard<std::mutex> held(reportLock);
  std::fwrite(piece.text.data(), 1, piece.text.size(), stream);
  if (piece.flush) std::fflush(stream);
}

void writeOutput(OutputPiece piece, bool seenAtOnce) {
  if (threadSink != nullptr) {
    threadSink->take(std::move(piece), seenAtOnce);
  } else {
    printOutput(piece);
  }
}

void report(const Report& report, const ReportFiles& files) {
  // On POSIX nothing but the result may reach standard output, which may be
  // the movie itself (/dev/stdout).
  const bool posix = platform::posixConventions();
  const bool toOutput = !posix && channelOf(report.message) == Channel::StandardOutput;
  const Channel channel = toOutput ? Channel::StandardOutput : Channel::StandardError;
  // Seen when it is made, as the report that the run waits must be; a C
  // runtime may buffer standard error that goes to a pipe.
  const bool seenAtOnce = report.message == MessageId::InputBusyWaiting;
  try {
    writeOutput(OutputPiece{channel, posix ? posixReportText(report, files) : reportText(report), true},
                seenAtOnce);
  } catch (const std::bad_alloc&) {
    // No memory to compose the line (the report of a memory failure among
    // them): the table's text as it stands, which needs none.
    std::FILE* stream = streamOf(channel);
    const std::lock_guard<std::mutex> held(reportLock);
    if (posix) std::fputs(kProgramPrefix, stream);
    std::fputs(entryOf(report.message).text, stream);
    std::fflush(stream);
  }
}

void reportUsage(unsigned major, unsigned minor, unsigned patch, unsigned build) {
  std::printf(msg::kUsage, major, minor, patch, build);
}

void reportTryHelp() {
  std::fputs(msg::kTryHelp, stderr);
  std::fflush(stderr);
}

void reportHelp() { std::fputs(msg::kHelp, stdout); }

void reportVersion(unsigned major, unsigned minor, unsigned patch, unsigned build) {
  std::printf(msg::kVersionLine, major, minor, patch, build);
}
