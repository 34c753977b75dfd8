// Every text that the converter prints or throws.
//
// messages.cpp is written in readable Japanese. The build encodes it twice,
// as CP932 (Shift_JIS) and as UTF-8; each name below points into one of the
// two tables, CP932 until useEncoding() chooses. The bytes are written to
// the console unchanged.
#ifndef QUILLORN_MESSAGES_MESSAGES_H
#define QUILLORN_MESSAGES_MESSAGES_H

namespace msg {

enum class Encoding { Cp932, Utf8 };

/// Points every name below into the table of `encoding`. Called once, at
/// the start of the process, before anything is printed.
void useEncoding(Encoding encoding);

// The usage text: a printf format taking four unsigned values (major,
// minor and patch version, build number).
extern const char* kUsage;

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

// Overwrite option (standard error).
extern const char* kTempFileNotCreated;
extern const char* kInputChanged;       // %s: the file that holds the result
extern const char* kWriteBackFailed;    // %s: the file that holds the result
extern const char* kInputBusyWaiting;   // %s: the qualified input path
extern const char* kInputBusy;          // %s: the qualified input path

// Reports of the output stream's failures (standard output); %s: the message.
extern const char* kInitializeFailed;
extern const char* kWriteFailed;
extern const char* kTerminateFailed;

// Reports of zlib failures on a compressed input (standard error).
extern const char* kInflateInitFailed;
extern const char* kInflateFailed;
extern const char* kInflateEndFailed;
extern const char* kNoZlibMessage;      // stands in for a null msg

// Messages thrown by the output stream.
extern const char* kStreamAlreadyOpen;
extern const char* kStreamOpenFailed;
extern const char* kStreamMagicWriteFailed;
extern const char* kStreamVersionWriteFailed;
extern const char* kStreamLengthPlaceholderFailed;
extern const char* kStreamInconsistent;
extern const char* kStreamNotOpen;
extern const char* kStreamBufferWriteFailed;
extern const char* kStreamLengthPatchFailed;
extern const char* kStreamFileLengthLimit;
extern const char* kStreamCloseFailed;
extern const char* kStreamTailWriteFailed;

}  // namespace msg

#endif  // QUILLORN_MESSAGES_MESSAGES_H
