// File and path services that the converter takes from the operating system.
//
// The driver sees only this header. platform_posix.cpp implements it with
// POSIX calls, platform_win32.cpp with the kernel and shell services of
// Windows; CMake picks one. Paths are narrow strings: on POSIX the bytes
// as given, on Windows UTF-8, which becomes UTF-16 at each call into the
// system.
#ifndef QUILLORN_PLATFORM_PLATFORM_H
#define QUILLORN_PLATFORM_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

/// POSIX: opens standard input, output and error on /dev/null when they are
/// closed at start, so that no file the program opens later takes their
/// number and receives its reports. Windows: nothing to do.
void openClosedStandardStreams();

#ifdef _WIN32
/// The UTF-8 form of a UTF-16 text, such as an argument of the wide command
/// line; an unpaired surrogate keeps its own three-byte form.
std::string utf8FromWide(const wchar_t* text);
#endif

/// Opens the file at `path` as fopen does, with `mode` ("rb", "wb").
/// Windows: through its UTF-16 form, long paths included. @returns null on
/// failure.
FILE* openFile(const std::string& path, const char* mode);

/// `path` as messages print it. POSIX: as it is. Windows: in CP932, each
/// character that CP932 lacks as one "?" (never a look-alike), without a
/// \\?\ prefix.
std::string displayPath(const std::string& path);

/// Whether a command-line argument is an option ("/O", "/R", ...) rather
/// than a path. On POSIX only a slash and one character count, since
/// absolute paths begin with a slash there; on Windows every argument that
/// begins with a slash is an option.
bool isOptionArgument(const char* argument);

/// Whether the command line takes many paths: under /O every path is an
/// input, and without /O more than two paths are refused. POSIX, where the
/// shell expands "*.swf", does; Windows uses the first two and ignores the
/// rest.
bool takesManyInputs();

/// Makes `path` fully qualified into `qualified`: the form that messages
/// show and that the same-name comparison compares (it need not exist,
/// links are not resolved). POSIX: the current directory, a slash and the
/// path, nothing folded; the path as given where the current directory
/// cannot be read. Windows: qualified lexically, at any length (a long
/// path is opened through its \\?\ form, which `qualified` never shows).
/// @returns false if it cannot be qualified (an empty path); `qualified` is
/// then unspecified.
bool qualifyPath(const std::string& path, std::string& qualified);

/// The path through which the file that the user named `given` (qualified
/// as `qualified`) is opened, tested and replaced. POSIX: `given` itself, so
/// that the kernel resolves it exactly as for any other command; Windows:
/// `qualified`.
std::string pathToOpen(const std::string& given, const std::string& qualified);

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

/// @returns true if anything (a file, a directory, ...) exists at `path`.
bool pathExists(const std::string& path);

/// @returns true if `a` and `b` both exist and are one and the same file
/// (hard links, symbolic links, letter case on a case-insensitive volume);
/// false if either is missing, they differ, or it cannot be told.
bool isSameFile(const std::string& a, const std::string& b);

/// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = intptr_t;
const FileHandle kNoFile = -1;

/// Which file it is (device and inode; volume serial and file index) and
/// what it looks like now.
struct FileState {
  uint64_t device = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds (Windows: 100 ns units)
  uint64_t links = 0;
  bool regular = false;
  int64_t statusChanged = 0;  // POSIX: ctime in nanoseconds, which no write escapes
};

bool sameFile(const FileState& a, const FileState& b);
/// Same file, same size, same modification time (POSIX: and status change).
bool unchanged(const FileState& a, const FileState& b);

/// The state of the open file `handle`. @returns false if it cannot be read.
bool stateOf(FileHandle handle, FileState& state);
/// The state of the file that `path` names now (links followed).
bool stateOf(const std::string& path, FileState& state);

void closeFile(FileHandle handle);

/// A C runtime stream (binary) on a duplicate of `handle`, at its current
/// position; `mode` is "rb" or "wb" (which does not truncate). Closing the
/// stream leaves `handle` open. @returns null on failure.
FILE* openStream(FileHandle handle, const char* mode);

/// POSIX: SIGXFSZ is ignored, so that a file-size limit is a failed write;
/// SIGINT, SIGTERM and SIGHUP (unless ignored at start) delete the files
/// that the run has in its care (see createTempFile, createFileBeside) and
/// end the process with status 128 + the signal's number. Windows: Ctrl-C
/// and Ctrl-Break do the same (130, and 149 for SIGBREAK), and so do a
/// closed console (129, as SIGHUP) and a logoff or shutdown (143, as
/// SIGTERM).
void setUpInterrupts();

/// The file at `path` is no longer deleted by an interrupt: it is kept, and
/// a message names it.
void keepOnInterrupt(const std::string& path);

/// How opening the input that /O replaces went.
enum class InputOpen { Opened, NotRegular, Busy, Failed };

/// Opens `path` for reading (without waiting for a writer, should it be a
/// FIFO) and, if it is a regular file, holds an exclusive lock on it until
/// the handle is closed. A lock held by another program is waited for at
/// most `waitMilliseconds` (0: not at all), then Busy. After a wait the
/// path may name a new file (another run replaced it): then that one is
/// opened and locked instead. `state` is taken once the lock is held.
InputOpen openLockedInput(const std::string& path, FileHandle& handle, FileState& state,
                          unsigned waitMilliseconds);

/// Creates a new, empty, uniquely named file in the temporary directory,
/// readable only by its owner, with a name that begins with "qui", and keeps
/// it open: the file is used only through `handle`, never reopened by name.
/// An interrupt deletes it until deleteTempFile or keepOnInterrupt.
/// @returns true, its full path in `path`; false if no file could be made.
bool createTempFile(std::string& path, FileHandle& handle);

/// Deletes the file at `path` only if it is still the file open as `handle`
/// (and, when `onlyIfEmpty`, is empty). Closes nothing.
bool deleteTempFile(const std::string& path, FileHandle handle, bool onlyIfEmpty);

/// The new file that /O writes its result into, in the directory of the
/// input's real path.
struct FileBeside {
  std::string path;                 // qualified, for messages
  FileHandle handle = kNoFile;      // open for writing
  FileHandle directory = kNoFile;   // the directory both names are in
  std::string directoryPath;
  std::string name;                 // its name in `directory`
  std::string target;               // the input's name in `directory`
  std::string inputPath;            // the input's path as given
};

/// Creates ".qui….tmp" (exclusively, mode 0600) beside the real file of
/// `path`, which must be the file `pinned` describes, open and locked as
/// `input`, and gives it the input's owner and group. An interrupt deletes
/// it until it is renamed, discarded or kept. @returns false, with nothing
/// made, where the result cannot take the input's place that way: the
/// directory takes no new file, the input has more than one link, the
/// running user may not write it, the owner or group cannot be kept.
/// Windows: ".qui….tmp" in the folder of the input's final path (links and
/// junctions resolved); its attributes and access control come with
/// ReplaceFileW.
bool createFileBeside(const std::string& path, FileHandle input, const FileState& pinned,
                      FileBeside& beside);

/// How a replacement went.
enum class Replacement {
  Replaced,    // the input holds the new content
  Changed,     // the input changed or its path names another file: nothing was replaced
  Impossible,  // the file beside cannot keep the input's mode, attributes or ACL:
               // it is whole, and is to be copied into the input instead
  Failed,      // nothing was replaced, or the fallback copy left FileLength 0
};

/// Gives the finished file `beside` the input's mode (set-user-ID and
/// set-group-ID bits included), extended attributes and access ACL (none if
/// the input has none), flushes it and, after a last check of the input
/// (identity from its path and from `input`, size, times), puts it in place
/// of the input; then flushes the directory. On Linux the two are swapped
/// atomically and the file swapped out is checked once more, and swapped
/// back if it changed meanwhile. Windows: the check, then ReplaceFileW, which
/// gives the new file the input's attributes and access control; where it
/// refuses (a holder of the input without delete sharing, an attribute or
/// ACL it cannot merge), Impossible. After Replaced the file beside is gone;
/// otherwise it holds the whole result.
Replacement replaceWithFileBeside(FileBeside& beside, FileHandle input, const FileState& pinned);

/// Deletes the file beside (only if its name still names it) and closes it.
void discardFileBeside(FileBeside& beside);

/// Closes the file beside and leaves it where it is.
void closeFileBeside(FileBeside& beside);

/// Puts the whole content of `source` (a finished SWF) into the file at
/// `path`, which must still be the file `pinned` describes, open and locked
/// as `input`. The room for it is reserved first (if it cannot be, the input
/// stays byte for byte; Windows: an allocation size or, where the system
/// cannot reserve, the volume's free space), then, after a last check of the
/// input, the content is copied into the existing file with interrupts held:
/// its FileLength is 0 until the rest is written and flushed, so a cut file
/// never passes for finished. A file the running user may not write is never
/// replaced.
Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source);

/// Copies `length` bytes from offset `from` of `source` to offset `to` of
/// `target`, and flushes nothing. The one loop that copies whole files.
bool copyRange(FileHandle source, uint64_t from, FileHandle target, uint64_t to, uint64_t length);

/// @returns true and the length of `file` in `size` if it is a regular
/// file; false for a pipe, a device or a file whose size cannot be read.
bool regularFileSize(std::FILE* file, uint64_t& size);

/// Whether the kernel can copy between `input` and `output` without the
/// bytes passing through this process: both must be regular files. Sets
/// `inputLeft` to the bytes from the input's position to its end. Always
/// false where no such copy exists.
bool canCopyInKernel(std::FILE* input, std::FILE* output, uint64_t& inputLeft);

/// How a copy by the kernel ended.
enum class KernelCopy {
  Whole,         // every byte asked for was copied
  Stopped,       // the kernel stopped early or cannot do it here (another
                 // file system, a file it cannot copy, the input ended):
                 // the rest is to be read and written as usual
  OutputFailed,  // writing the output failed (a full disk, a size limit),
                 // or the files could not be positioned after the copy
};

/// Copies `length` bytes from the position of `input` (where the next fread
/// would read, whatever its buffer holds) to the position of `output`, which
/// the caller has flushed, inside the kernel; then positions both after the
/// copied bytes. `copied` says how many bytes reached the output, whatever
/// the outcome.
KernelCopy copyInKernel(std::FILE* input, std::FILE* output, uint64_t length, uint64_t& copied);

/// Creates (or truncates) the output at `path` for writing, as fopen "wb"
/// does, and gives what was opened in `opened`. @returns null on failure.
std::FILE* createOutputFile(const std::string& path, FileState& opened);

/// Deletes the file at `path` only if it is still the file `opened` (not a
/// link to it, not another file put there since), regular and empty.
/// @returns true if it was deleted.
bool deleteIfEmptyOutput(const std::string& path, const FileState& opened);

/// @returns true if the file at `path` was deleted; false if it was missing
/// or could not be deleted.
bool deleteFile(const std::string& path);

/// @returns true only if `path` names a regular file that is zero bytes
/// long; false for a longer file, a device, a directory, a missing path, or
/// a file whose size cannot be read.
bool isEmptyRegularFile(const std::string& path);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_PLATFORM_H
