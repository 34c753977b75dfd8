// The message table: every text in English, the program's own language.
// The catalogs in po/ hold the other languages; messages/catalog_*.cpp
// turns each pointer into the text of the run's language once, at start.
//
// Adding a message:
//   1. define it here with its English text (a printf format where it
//      takes a detail) and add its address to kTable at the bottom;
//   2. declare it in messages.h (and, for a report, add its MessageId in
//      driver/report.h and its row in driver/report.cpp);
//   3. add the English text as msgid and its translation as msgstr to
//      every po/*.po (po/ja.po: the Japanese as it is to be printed).
// A text that a catalog lacks is printed in English.

#include "messages/messages.h"

namespace msg {

// The Windows console program's usage text (it prints it in Japanese).
const char* kUsage =
    "Quillorn - version %u.%u.%u (build.%u)\n"
    "        summary: converts an AVM1 Swf to AVM2. AS2.0 in the Swf stops working.\n"
    "                 with an overwrite option\n"
    "        usage [/C] [input file path] [output file path]\n"
    "        input file path    the Swf file to convert.\n"
    "        output file path   the Swf file to write.\n"
    "        /O                 converts and writes over the input file.\n"
    "        /R                 back to AVM1 (only Swf converted by Quillorn).\n"
    "                           the output file is ignored.\n";

// One line per option, so that another option is one more line.
const char* kHelp =
    "quillorn: rewrites old Flash movies (Swf) so that players run them as AVM2 movies.\n"
    "A Swf below Version 9 gets Version 9 and the ActionScript3 bit of its FileAttributes tag.\n"
    "ActionScript 2.0 in the Swf stops working. A file whose Version does not suit is skipped.\n"
    "\n"
    "Usage:\n"
    "  quillorn [/A] [/R] INPUT OUTPUT\n"
    "  quillorn /O [/A] [/R] [/B] [/S] FILE...\n"
    "  quillorn /L [/R] [/S] FILE...\n"
    "\n"
    "  /O, --in-place          convert each FILE in place; any number of them.\n"
    "  /A, --attributes-first  convert every Swf that players run as AVM1, whatever its Version: a\n"
    "                          FileAttributes tag goes first, with the ActionScript3 bit; below\n"
    "                          Version 9 becomes 9, 9 or more is kept. One that plays as AVM2 is\n"
    "                          skipped. For folders, use /O /A.\n"
    "  /B, --backup            with /O, keep each FILE's old bytes as FILE.bak beside it; a FILE\n"
    "                          whose FILE.bak exists already is not converted.\n"
    "  /S, -r, --recursive     take each folder as every .swf file below it; with /O or /L.\n"
    "  /R, --revert            turn a Swf of Version 9 or more into Version 8, clearing the ActionScript3 bit.\n"
    "                          It is no undo: the backups of /B are.\n"
    "  /L, --list              list what converting each FILE would do; writes nothing. Goes with /R.\n"
    "  -v, --verbose           print a line for each file: what was done to it.\n"
    "  -h, --help              print this help.\n"
    "  --version               print the version.\n"
    "  --                      every argument after it is a path.\n"
    "\n"
    "Exit status:\n"
    "  0  success (converted, skipped, --help, --version)\n"
    "  1  a file failed, or the paths given are wrong\n"
    "  2  an unknown option, or /S without /O or /L (nothing is done)\n"
    "\n"
    "See man quillorn for more.\n";

const char* kVersionLine = "quillorn %u.%u.%u (build %u)\n";
const char* kUnknownOption = "option %s is not known. quillorn --help shows the usage.\n";

const char* kNoInputPath = "Give an input file.\n";
const char* kNoOutputPath = "Give an output file.\n";
const char* kTooManyPaths = "At most two files, an input and an output. Convert many files with /O.\n";
const char* kSameFile = "Input and output are the same file. Use the /O option.\n";
const char* kInputNotFound = "source Swf file %s not found.";
const char* kInputNotOpened = "cannot open the source Swf file %s.\n";
const char* kInputReadFailed = "reading the source Swf file %s failed.\n";
const char* kPathNotResolved = "cannot resolve the path: %s\n";
const char* kNotSwf = "the source Swf file %s is not a Swf file.\n";
const char* kNotRegularFile = "the source Swf file %s is not a regular file, so it is not written over.\n";

const char* kFirstTagNotFileAttributes =
    "warning: the first tag of %s is not FileAttributes, so players take it for an AVM1 movie. /A puts a FileAttributes tag first.\n";

// A revert of a movie with DoABC or DoABC2.
const char* kRevertedAbc =
    "warning: %s holds AS3 code (DoABC), which does not run once the movie plays as AVM1.\n";

const char* kListingWriteFailed = "the listing could not be written to standard output.\n";

const char* kOutOfMemory = "not enough memory.\n";
// A pipe or FIFO cannot take the FileLength, which is written last.
const char* kOutputNotSeekable =
    "the output file %s is a pipe, so the FileLength written last cannot be written. Give a regular file.\n";
const char* kBodyTooLong =
    "the source Swf file %s is not converted: its result would be over the FileLength limit (4GiB).\n";

const char* kFolderNotRead = "cannot read the folder %s.\n";
const char* kRecursiveAlone = "/S goes with /O or /L.\n";

const char* kTempFileNotCreated = "cannot create a temporary file.\n";
const char* kWriteBackFailed = "writing back to the input file failed. The result is kept in %s.\n";
// A read-only input, or one held by a program that shares it for reading only.
const char* kInputNotWritable = "the input file %s cannot be written back, so it is not converted.\n";
// An earlier run was cut while copying into this file (marked unfinished).
const char* kEarlierRunUnfinished =
    "an earlier conversion stopped while writing back, so this file is not converted. Its result is kept in %s.\n";
const char* kBackupExists = "the backup file %s exists already, so it is not converted.\n";
const char* kBackupNotMade = "the backup file %s cannot be made, so it is not converted.\n";

const char* kInputChanged =
    "the input file changed during the conversion, so it is not written back. The result is kept in %s.\n";

const char* kInputBusyWaiting = "the input file %s is in use by another program; waiting.\n";
const char* kInputBusy = "the input file %s is in use by another program, so it is not converted.\n";

const char* kInitializeFailed = "CSwfOutStream::initialize(): %s\n";
const char* kWriteFailed = "CSwfOutStream::write() : %s\n";
const char* kTerminateFailed = "CSwfOutStream::terminate(): %s\n";

const char* kInflateInitFailed = "inflateInit - zlib : %s\n";
const char* kInflateFailed = "inflate - zlib: %s\n";
const char* kInflateEndFailed = "inflateEnd - zlib: %s\n";
const char* kNoZlibMessage = "???";

const char* kStreamOpenFailed = "opening the file failed.";
const char* kStreamMagicWriteFailed = "writing the MagicNumber to the file failed.";
const char* kStreamVersionWriteFailed = "writing the Version to the file failed.";
const char* kStreamLengthPlaceholderFailed = "writing the FileLength to the file failed.";
const char* kStreamNotOpen = "the file is not open";
const char* kStreamBufferWriteFailed = "writing the buffer to the file failed.";
const char* kStreamLengthPatchFailed = "writing the FileLength into the file failed.";
const char* kStreamFileLengthLimit = "over the FileLength limit (4GiB).";
const char* kStreamCloseFailed = "closing the file failed.";
const char* kStreamTailWriteFailed = "error writing the end of the file buffer";
const char* kStreamDiskFull = "not enough free space on the disk.";
const char* kStreamWriteError = "writing failed (error %d).";

// -v: a line for each file; %s: the path as reports print it.
const char* kVerboseConverted = "%s: converted, Version %u -> %u";
const char* kVerboseReverted = "%s: reverted, Version %u -> %u";
const char* kVerboseSkipped = "%s: skipped, Version %u does not suit the mode";
const char* kVerboseSkippedAvm2 = "%s: skipped, it plays as AVM2 already";
const char* kVerboseFailed = "%s: failed";
const char* kVerboseAttributesMoved = ", FileAttributes moved first";
const char* kVerboseAttributesInserted = ", FileAttributes inserted first";
// -v with more than one file: the totals.
const char* kVerboseTotals = "converted %u, skipped %u, failed %u\n";

// A ZWS movie whose LZMA data does not decode; on POSIX one of the reasons
// after it, in parentheses.
const char* kLzmaFailed = "the LZMA data of the source Swf file %s cannot be decoded.\n";
const char* kLzmaReasonProperties = "its LZMA properties are invalid";
const char* kLzmaReasonDamaged = "the LZMA data is damaged";
const char* kLzmaReasonEndsEarly = "the LZMA data ends too early";
const char* kLzmaReasonLength = "it decodes to another length than its FileLength says";
const char* kLzmaReasonCompressedLength = "the LZMA data ends elsewhere than its compressed length says";
// The output stream's LZMA encoder could not start or failed.
const char* kStreamLzmaFailed = "the LZMA encoder failed.";

// Every text above, for the catalog to translate.
const char** const kTable[] = {
    &kUsage, &kHelp, &kVersionLine, &kUnknownOption,
    &kNoInputPath, &kNoOutputPath, &kTooManyPaths, &kSameFile, &kInputNotFound, &kInputNotOpened,
    &kInputReadFailed, &kPathNotResolved, &kNotSwf, &kNotRegularFile,
    &kFirstTagNotFileAttributes, &kRevertedAbc, &kListingWriteFailed, &kOutOfMemory, &kOutputNotSeekable,
    &kBodyTooLong, &kFolderNotRead, &kRecursiveAlone,
    &kTempFileNotCreated, &kWriteBackFailed, &kInputNotWritable, &kEarlierRunUnfinished, &kBackupExists,
    &kBackupNotMade,
    &kInputChanged, &kInputBusyWaiting, &kInputBusy,
    &kInitializeFailed, &kWriteFailed, &kTerminateFailed,
    &kInflateInitFailed, &kInflateFailed, &kInflateEndFailed, &kNoZlibMessage,
    &kStreamOpenFailed, &kStreamMagicWriteFailed, &kStreamVersionWriteFailed,
    &kStreamLengthPlaceholderFailed, &kStreamNotOpen, &kStreamBufferWriteFailed,
    &kStreamLengthPatchFailed, &kStreamFileLengthLimit, &kStreamCloseFailed,
    &kStreamTailWriteFailed, &kStreamDiskFull, &kStreamWriteError,
    &kVerboseConverted, &kVerboseReverted, &kVerboseSkipped, &kVerboseSkippedAvm2, &kVerboseFailed,
    &kVerboseAttributesMoved, &kVerboseAttributesInserted, &kVerboseTotals,
    &kLzmaFailed, &kLzmaReasonProperties, &kLzmaReasonDamaged, &kLzmaReasonEndsEarly, &kLzmaReasonLength,
    &kLzmaReasonCompressedLength, &kStreamLzmaFailed,
};

void translateAll(const char* (*translate)(const char* english)) {
  for (const char** text : kTable) *text = translate(*text);
}

}  // namespace msg
