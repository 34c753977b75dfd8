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
    "        summary: converts an AVM1 SWF to AVM2. AS2.0 in the SWF stops working.\n"
    "                 with an overwrite option\n"
    "        usage [/C] [input file path] [output file path]\n"
    "        input file path    the SWF file to convert.\n"
    "        output file path   the SWF file to write.\n"
    "        /O                 converts and writes over the input file.\n"
    "        /R                 back to AVM1 (only SWF converted by Quillorn).\n"
    "                           the output file is ignored.\n";

// One line per option, so that another option is one more line.
const char* kHelp =
    "quillorn: rewrites old Flash movies (SWF) so that players run them as AVM2.\n"
    "A SWF below Version 9 gets Version 9 and the ActionScript3 bit of its\n"
    "FileAttributes tag; ActionScript 2.0 in it stops working. A file whose Version\n"
    "does not suit the mode is left alone.\n"
    "\n"
    "Usage:\n"
    "  quillorn [-a] [-R] INPUT OUTPUT\n"
    "  quillorn -i [-a] [-R] [-b] [-r] FILE...\n"
    "  quillorn -l [-R] [-r] FILE...\n"
    "  quillorn -u [-r] FILE...\n"
    "\n"
    "  -i, /O, --in-place      convert each FILE in place; any number of them\n"
    "  -a, /A, --attributes-first\n"
    "                          convert every SWF that players run as AVM1, whatever\n"
    "                          its Version, putting a FileAttributes tag first;\n"
    "                          one that plays as AVM2 is left alone (for folders)\n"
    "  -b, /B, --backup        with -i, keep each FILE's old bytes as FILE.bak; a\n"
    "                          FILE whose FILE.bak exists is not converted\n"
    "  -u, /U, --undo          put each FILE.bak back over its FILE, where FILE is\n"
    "                          what this program made of it; goes with -r and -v\n"
    "  -r, /S, --recursive     take each folder as every .swf file below it; with\n"
    "                          -i, -l or -u\n"
    "  -R, /R, --revert        turn a SWF of Version 9 or more into Version 8,\n"
    "                          clearing the ActionScript3 bit (no undo: -u is)\n"
    "  -l, /L, --list          list what converting each FILE would do; writes\n"
    "  -n, --dry-run           nothing; goes with -R\n"
    "  -v, --verbose           print a line for each file: what was done to it\n"
    "  -q, --quiet             print no warnings\n"
    "  -j, --jobs=N            work on N files at once (default: one for each\n"
    "                          processor the run may use); the output is the same\n"
    "  -h, --help              print this help\n"
    "      --version           print the version\n"
    "  --                      every argument after it is a path (as is ./NAME)\n"
    "\n"
    "Exit status:\n"
    "  0  success (converted, skipped, put back, --help, --version)\n"
    "  1  a file failed, or the paths given are wrong\n"
    "  2  an option or a path is missing or wrong (nothing is done)\n"
    "\n"
    "See man quillorn for more.\n";

const char* kVersionLine = "quillorn %u.%u.%u (build %u)\n";
const char* kUnknownOption = "unrecognized option '%s'\nTry 'quillorn --help' for more information.\n";

const char* kNoInputPath = "no input file given\n";
const char* kNoOutputPath = "no output file given\n";
const char* kTooManyPaths = "too many files: give an input and an output, or convert many files with --in-place\n";
const char* kSameFile = "the input and the output are the same file (--in-place converts a file into itself)\n";
const char* kInputNotFound = "cannot find the input file %s";
const char* kInputNotOpened = "cannot open the input file %s\n";
const char* kInputReadFailed = "cannot read the input file %s\n";
const char* kPathNotResolved = "cannot resolve the path '%s'\n";
const char* kNotSwf = "the input file %s is not a SWF file\n";
const char* kNotRegularFile = "the input file %s is not a regular file, so it is not converted in place\n";

const char* kFirstTagNotFileAttributes =
    "warning: the first tag of %s is not FileAttributes, so players run it as AVM1 (--attributes-first puts a FileAttributes tag first)\n";

// A revert of a movie with DoABC or DoABC2.
const char* kRevertedAbc =
    "warning: %s holds AS3 code (DoABC), which does not run once the movie plays as AVM1\n";

const char* kListingWriteFailed = "cannot write the listing to standard output\n";

const char* kOutOfMemory = "out of memory\n";
// A pipe or FIFO cannot take the FileLength, which is written last.
const char* kOutputNotSeekable =
    "the output file %s is a pipe, which cannot take the FileLength written last (give a regular file)\n";
// Nor can a terminal.
const char* kOutputIsTerminal =
    "the output file %s is a terminal, which cannot take the FileLength written last (give a regular file)\n";
const char* kBodyTooLong =
    "the input file %s is not converted: its result would be over the FileLength limit (4 GiB)\n";

const char* kFolderNotRead = "cannot read the folder %s\n";
const char* kRecursiveAlone = "/S (--recursive) goes with /O (--in-place), /L (--list) or /U (--undo)\n";
// A folder or file below a folder that became a symbolic link meanwhile.
const char* kReplacedByLink = "%s was replaced by a link during the run, so it was skipped\n";

const char* kTempFileNotCreated = "cannot create a temporary file\n";
const char* kWriteBackFailed = "cannot write the result back to the input file; it is kept in %s\n";
// A read-only input, or one held by a program that shares it for reading only.
const char* kInputNotWritable = "the input file %s cannot be written back, so it is not converted\n";
// An earlier run was cut while copying into this file (marked unfinished).
const char* kEarlierRunUnfinished =
    "an earlier conversion stopped while writing back, so this file is not converted; its result is kept in %s\n";
// The same where no whole result of it was found beside the file.
const char* kEarlierRunNoResult =
    "an earlier conversion stopped while writing back, so this file is not converted; no result of it was found\n";
const char* kBackupExists = "the backup file %s exists already, so it is not converted\n";
const char* kBackupNotMade = "cannot make the backup file %s, so it is not converted\n";

// The file that held this run's result was changed or moved meanwhile.
const char* kResultNotKept = "cannot write the result back to the input file, and no whole result of it is left\n";

const char* kInputChanged =
    "the input file changed during the conversion, so it is not written back; the result is kept in %s\n";

const char* kInputBusyWaiting = "the input file %s is in use by another program; waiting\n";
const char* kInputBusy = "the input file %s is in use by another program, so it is not converted\n";

// The English texts of the stream say what failed, on which file, by
// themselves. (The three differ only as catalogs need their texts to.)
const char* kInitializeFailed = "%s\n";
const char* kWriteFailed = "%1$s\n";
const char* kTerminateFailed = "%.1000s\n";

const char* kInflateInitFailed = "cannot start decompressing the input (%s)\n";
const char* kInflateFailed = "the compressed data is damaged (%s)\n";
const char* kInflateEndFailed = "cannot finish decompressing the input (%s)\n";
const char* kNoZlibMessage = "???";

const char* kStreamOpenFailed = "cannot create the output file %s";
const char* kStreamMagicWriteFailed = "cannot write the MagicNumber of the output file %s";
const char* kStreamVersionWriteFailed = "cannot write the Version of the output file %s";
const char* kStreamLengthPlaceholderFailed = "cannot write the FileLength of the output file %s";
const char* kStreamNotOpen = "the output file %s is not open";
const char* kStreamBufferWriteFailed = "cannot write the output file %s";
const char* kStreamLengthPatchFailed = "cannot write the FileLength into the output file %s";
const char* kStreamFileLengthLimit = "the output file %s would be over the FileLength limit (4 GiB)";
const char* kStreamCloseFailed = "cannot close the output file %s";
const char* kStreamTailWriteFailed = "cannot write the end of the output file %s";
const char* kStreamDiskFull = "no room on the disk for the output file %s";
const char* kStreamWriteError = "writing the output file %%s failed";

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

// /U: FILE holds something other than what this program makes of FILE.bak
// (or FILE.bak is no regular file), so the pair is left as it is.
const char* kNotFromBackup = "%s was not made from its backup, so it is not put back\n";
const char* kUndoFailed = "cannot put the backup of %s back";
const char* kUndoAlone = "/U (--undo) goes with /S and -v alone\n";
const char* kVerboseUndone = "%s: put back from its backup";
const char* kVerboseNoBackup = "%s: passed over, it has no backup";

// The POSIX command line: the second line of a refusal, as other commands
// end theirs.
const char* kTryHelp = "Try 'quillorn --help' for more information.\n";
const char* kUnknownSlashOption =
    "unrecognized option '%s' (use -- or ./ before a path that begins with /)\n"
    "Try 'quillorn --help' for more information.\n";
const char* kMissingOperand = "missing operand\nTry 'quillorn --help' for more information.\n";
const char* kBadJobs =
    "invalid number of jobs '%s': give a whole number from 1 up\n"
    "Try 'quillorn --help' for more information.\n";

// A two-path run that the gate left without an output says so.
const char* kNotConverted = "%s: not converted: its Version %u already suits AVM2\n";
const char* kNotConvertedAvm1 =
    "%s: not converted: its Version %u already suits AVM2 (a player runs it as AVM1: --attributes-first "
    "converts it)\n";
const char* kNotConvertedAvm2 = "%s: not converted: it plays as AVM2 already\n";
const char* kNotReverted = "%s: not reverted: its Version %u is below 9 already\n";

// zlib gave no text: the stream ends before its end.
const char* kInflateEndedEarly = "the compressed data ends too early\n";

// -v with /S: what the walk passes over, and why.
const char* kVerbosePassedOverLink = "%s: passed over, it is a symbolic link or no regular file";
const char* kVerbosePassedOverOwn = "%s: passed over, names beginning with .qui are the program's own";
// A ZWS movie whose LZMA data does not decode; on POSIX one of the reasons
// after it, in parentheses.
const char* kLzmaFailed = "cannot decode the LZMA data of the input file %s\n";
const char* kLzmaReasonProperties = "its LZMA properties are invalid";
const char* kLzmaReasonDamaged = "the LZMA data is damaged";
const char* kLzmaReasonEndsEarly = "the LZMA data ends too early";
const char* kLzmaReasonLength = "it decodes to another length than its FileLength says";
const char* kLzmaReasonCompressedLength = "the LZMA data ends elsewhere than its compressed length says";
// The output stream's LZMA encoder could not start or failed.
const char* kStreamLzmaFailed = "the LZMA encoder failed on the output file %s";

// Every text above, for the catalog to translate.
const char** const kTable[] = {
    &kUsage, &kHelp, &kVersionLine, &kUnknownOption,
    &kNoInputPath, &kNoOutputPath, &kTooManyPaths, &kSameFile, &kInputNotFound, &kInputNotOpened,
    &kInputReadFailed, &kPathNotResolved, &kNotSwf, &kNotRegularFile,
    &kFirstTagNotFileAttributes, &kRevertedAbc, &kListingWriteFailed, &kOutOfMemory, &kOutputNotSeekable,
    &kOutputIsTerminal, &kBodyTooLong, &kFolderNotRead, &kRecursiveAlone, &kReplacedByLink,
    &kTempFileNotCreated, &kWriteBackFailed, &kInputNotWritable, &kEarlierRunUnfinished, &kEarlierRunNoResult,
    &kBackupExists,
    &kBackupNotMade,
    &kResultNotKept, &kInputChanged, &kInputBusyWaiting, &kInputBusy,
    &kInitializeFailed, &kWriteFailed, &kTerminateFailed,
    &kInflateInitFailed, &kInflateFailed, &kInflateEndFailed, &kNoZlibMessage,
    &kStreamOpenFailed, &kStreamMagicWriteFailed, &kStreamVersionWriteFailed,
    &kStreamLengthPlaceholderFailed, &kStreamNotOpen, &kStreamBufferWriteFailed,
    &kStreamLengthPatchFailed, &kStreamFileLengthLimit, &kStreamCloseFailed,
    &kStreamTailWriteFailed, &kStreamDiskFull, &kStreamWriteError,
    &kVerboseConverted, &kVerboseReverted, &kVerboseSkipped, &kVerboseSkippedAvm2, &kVerboseFailed,
    &kVerboseAttributesMoved, &kVerboseAttributesInserted, &kVerboseTotals,
    &kNotFromBackup, &kUndoFailed, &kUndoAlone, &kVerboseUndone, &kVerboseNoBackup,
    &kTryHelp, &kUnknownSlashOption, &kMissingOperand, &kBadJobs,
    &kNotConverted, &kNotConvertedAvm1, &kNotConvertedAvm2, &kNotReverted,
    &kInflateEndedEarly, &kVerbosePassedOverLink, &kVerbosePassedOverOwn,
    &kLzmaFailed, &kLzmaReasonProperties, &kLzmaReasonDamaged, &kLzmaReasonEndsEarly, &kLzmaReasonLength,
    &kLzmaReasonCompressedLength, &kStreamLzmaFailed,
};

void translateAll(const char* (*translate)(const char* english)) {
  for (const char** text : kTable) *text = translate(*text);
}

}  // namespace msg
