// Every text that the converter prints or throws.
//
// messages.cpp is written in readable Japanese. The build encodes it as
// CP932 (Shift_JIS), as UTF-8 and as EUC-JP; each name below points into one
// of the tables, CP932 until useEncoding() chooses. The bytes are written to
// the console unchanged.
#ifndef QUILLORN_MESSAGES_MESSAGES_H
#define QUILLORN_MESSAGES_MESSAGES_H

namespace msg {

enum class Encoding { Cp932, Utf8, EucJp };

/// Points every name below into the table of `encoding`. Called once, at
/// the start of the process, before anything is printed.
void useEncoding(Encoding encoding);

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
extern const char* kLzmaNotSupported;

// A conversion that players will not see (standard error).
extern const char* kFirstTagNotFileAttributes;  // %s: the qualified input path

// /L (standard error).
extern const char* kListingWriteFailed;

// Overwrite option (standard error).
extern const char* kTempFileNotCreated;
extern const char* kInputChanged;       // %s: the file that holds the result
extern const char* kWriteBackFailed;    // %s: the file that holds the result
extern const char* kInputBusyWaiting;   // %s: the qualified input path
extern const char* kInputBusy;          // %s: the qualified input path
extern const char* kInputNotWritable;   // %s: the qualified input path
extern const char* kEarlierRunUnfinished;  // %s: the file that holds the result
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

}  // namespace msg

#endif  // QUILLORN_MESSAGES_MESSAGES_H
