// Paths: how a name the user gave is qualified, shown and opened. Paths are
// narrow strings: on POSIX the bytes as given, on Windows WTF-8 (UTF-8, in
// which an unpaired surrogate of a Windows name keeps its own three-byte
// form), which becomes UTF-16 at each call into the system.
#ifndef QUILLORN_PLATFORM_PATHS_H
#define QUILLORN_PLATFORM_PATHS_H

#include <cstdio>
#include <string>

#include "result/result.h"

namespace platform {

#ifdef _WIN32
/// The WTF-8 form of a UTF-16 text, such as an argument of the wide command
/// line: its UTF-8, where an unpaired surrogate keeps its own three-byte
/// form.
std::string wtf8FromWide(const wchar_t* text);
#endif

/// Opens the file at `path` as fopen does, with `mode` ("rb", "wb").
/// Windows: through its UTF-16 form, long paths included. The stream is
/// never null; a failure is InputNotOpened, naming nothing, with the
/// system's error (a caller that means another file says its own message).
Result<std::FILE*> openFile(const std::string& path, const char* mode);

/// `path` as messages print it. POSIX: as it is. Windows: in CP932, each
/// character that CP932 lacks as one "?" (never a look-alike), without a
/// \\?\ prefix.
std::string displayPath(const std::string& path);

/// `path` fully qualified: the form that messages show and that the
/// same-name comparison compares (it need not exist, links are not
/// resolved). POSIX: the current directory, a slash and the path, nothing
/// folded; the path as given where the current directory cannot be read.
/// Windows: qualified lexically, at any length (a long path is opened
/// through its \\?\ form, which the result never shows). Where it cannot
/// be qualified (an empty path): PathNotResolved, naming `path` as given
/// (Windows: with the system's error).
Result<std::string> qualifyPath(const std::string& path);

/// The path through which the file that the user named `given` (qualified
/// as `qualified`) is opened, tested and replaced. POSIX: `given` itself, so
/// that the kernel resolves it exactly as for any other command; Windows:
/// `qualified`.
std::string pathToOpen(const std::string& given, const std::string& qualified);

/// Whether anything (a file, a directory, ...) exists at `path`; where
/// nothing does, InputNotFound, naming nothing, with the system's error of
/// the look.
Result<> pathExists(const std::string& path);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_PATHS_H
