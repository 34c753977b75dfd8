// Every text that the converter prints or throws.
//
// Each name points at its English text (messages.cpp) until useCatalog()
// points it at the text of the run's language, in the bytes the console
// shows; those bytes are written unchanged.
#ifndef QUILLORN_MESSAGES_MESSAGES_H
#define QUILLORN_MESSAGES_MESSAGES_H

namespace msg {

/// Points every name below at its text in the run's language: POSIX, the
/// catalog of the locale's messages language (LC_MESSAGES, then LANGUAGE as
/// gettext reads them), in the locale's codeset (CP932 for a Shift_JIS
/// one), English where there is none; where the environment names no
/// Japanese at all, English without setting the locale up or reading a
/// catalog; Windows, the Japanese catalog in CP932. Called once, at the
/// start of the process, before anything is printed.
void useCatalog();

/// Replaces each text of the table by `translate(text)`.
void translateAll(const char* (*translate)(const char* english));

/// Whether useCatalog() found a translation: the texts are not English.
bool translated();

// The usage text: a printf format taking four unsigned values (major,
// minor and patch version, build number).
extern const char* kUsage;

// The POSIX command line (standard output but for kUnknownOption).
extern const char* kHelp;               // -h, --help and too few arguments
extern const char* kVersionLine;        // --version: a printf format like kUsage's
extern const char* kUnknownOption;      // %s: the option as given (standard error)

// Command line and paths (standard error).
extern const char* kNoInputPath;
extern const char* kNoOutputPath;
extern const char* kTooManyPaths;       // more than two paths without /O
extern const char* kSameFile;
extern const char* kInputNotFound;      // %s: the qualified input path
extern const char* kNotSwf;             // %s: the qualified input path
extern const char* kNotRegularFile;     // %s: the qualified input path
extern const char* kInputNotOpened;     // %s: the qualified input path
extern const char* kInputReadFailed;    // %s: the qualified input path
extern const char* kPathNotResolved;    // %s: the path as given
extern const char* kOutOfMemory;
extern const char* kOutputNotSeekable;  // %s: the qualified output path
extern const char* kOutputIsTerminal;  // %s: the qualified output path
extern const char* kBodyTooLong;        // %s: the qualified input path

// A conversion that players will not see (standard error).
extern const char* kFirstTagNotFileAttributes;  // %s: the qualified input path
extern const char* kRevertedAbc;        // %s: the qualified input path

// /L (standard error).
extern const char* kListingWriteFailed;

// /S (standard error).
extern const char* kFolderNotRead;      // %s: the qualified path of the folder
extern const char* kRecursiveAlone;     // /S without /O or /L
extern const char* kReplacedByLink;     // %s: the qualified path of the folder or file

// Overwrite option (standard error).
extern const char* kTempFileNotCreated;
extern const char* kInputChanged;       // %s: the file that holds the result
extern const char* kWriteBackFailed;    // %s: the file that holds the result
extern const char* kInputBusyWaiting;   // %s: the qualified input path
extern const char* kInputBusy;          // %s: the qualified input path
extern const char* kInputNotWritable;   // %s: the qualified input path
extern const char* kEarlierRunUnfinished;  // %s: the file that holds the result
extern const char* kEarlierRunNoResult;
extern const char* kResultNotKept;
extern const char* kBackupExists;       // %s: the qualified backup path
extern const char* kBackupNotMade;      // %s: the qualified backup path

// Reports of the output stream's failures (standard output); %s: the message.
extern const char* kInitializeFailed;
extern const char* kWriteFailed;
extern const char* kTerminateFailed;

// Reports of zlib failures on a compressed input (standard error).
extern const char* kInflateInitFailed;
extern const char* kInflateFailed;
extern const char* kInflateEndFailed;
extern const char* kNoZlibMessage;      // stands in for zlib's null msg

// Messages thrown by the output stream.
extern const char* kStreamOpenFailed;
extern const char* kStreamMagicWriteFailed;
extern const char* kStreamVersionWriteFailed;
extern const char* kStreamLengthPlaceholderFailed;
extern const char* kStreamNotOpen;
extern const char* kStreamBufferWriteFailed;
extern const char* kStreamLengthPatchFailed;
extern const char* kStreamFileLengthLimit;
extern const char* kStreamCloseFailed;
extern const char* kStreamTailWriteFailed;
// A write that failed for the system's reason.
extern const char* kStreamDiskFull;
extern const char* kStreamWriteError;   // %d: the system's error number

// -v (standard output): one line a file, made of a first part and an
// optional FileAttributes part; the totals after more than one file.
extern const char* kVerboseConverted;   // %s: the path; %u, %u: the Version before and after
extern const char* kVerboseReverted;    // as kVerboseConverted
extern const char* kVerboseSkipped;     // %s: the path; %u: its Version
extern const char* kVerboseSkippedAvm2;  // %s: the path (/A: it plays as AVM2 already)
extern const char* kVerboseFailed;      // %s: the path
extern const char* kVerboseAttributesMoved;
extern const char* kVerboseAttributesInserted;
extern const char* kVerboseTotals;      // %u converted, %u skipped, %u failed

// /U (standard error, but for the -v lines on standard output).
extern const char* kNotFromBackup;      // %s: the qualified path of FILE
extern const char* kUndoFailed;         // %s: the qualified path of FILE
extern const char* kUndoAlone;          // /U with /O, /L, /A, /R or /B
extern const char* kVerboseUndone;      // %s: the path
extern const char* kVerboseNoBackup;    // %s: the path

// The POSIX command line (standard error).
extern const char* kTryHelp;            // after getopt_long's own report
extern const char* kUnknownSlashOption;  // %s: the option as given
extern const char* kMissingOperand;
extern const char* kBadJobs;            // %s: the value of -j as given

// A two-path run that writes nothing (standard error, status 0); %s: the
// qualified input path, %u: its Version.
extern const char* kNotConverted;
extern const char* kNotConvertedAvm1;   // a player runs it as AVM1
extern const char* kNotConvertedAvm2;   // %s only: /A finds it plays as AVM2
extern const char* kNotReverted;

// -v with /S (standard output): an entry the walk passes over; %s: its path.
extern const char* kVerbosePassedOverLink;
extern const char* kVerbosePassedOverOwn;

// zlib failed without a text of its own: the stream ends before its end.
extern const char* kInflateEndedEarly;
// A ZWS movie whose LZMA data does not decode (standard error): %s the
// qualified input path; on POSIX one reason follows in parentheses.
extern const char* kLzmaFailed;
extern const char* kLzmaReasonProperties;
extern const char* kLzmaReasonDamaged;
extern const char* kLzmaReasonEndsEarly;
extern const char* kLzmaReasonLength;
extern const char* kLzmaReasonCompressedLength;
// The output stream's LZMA encoder could not start or failed.
extern const char* kStreamLzmaFailed;

}  // namespace msg

#endif  // QUILLORN_MESSAGES_MESSAGES_H
