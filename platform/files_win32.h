// What the Win32 halves of the platform layer share about files. Not for
// the driver.
#ifndef QUILLORN_PLATFORM_FILES_WIN32_H
#define QUILLORN_PLATFORM_FILES_WIN32_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace platform {

inline HANDLE asHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline FileHandle fromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Exactly `length` bytes at `offset`. @returns false on an error or an
/// early end.
bool readAllAt(HANDLE file, char* data, DWORD length, uint64_t offset);

/// The path of the open file `file`, in which its folder is cut at the last
/// backslash: the one the system knows it by (links and junctions resolved,
/// in its \\?\ form), or, where the system cannot tell (wine, past about
/// 265 characters), `path` qualified, once it is known to name this very
/// file and not a link to it. An empty `path` takes no fallback.
/// @returns false if neither can be had.
bool realPathOf(HANDLE file, const std::string& path, std::string& real);

/// The path that `file` is opened by: its folder's path joined with its
/// name, or, without a folder, its name, which is a path.
std::string pathOf(const FileInFolder& file);

/// Whether the open `file` lies in the open `folder`: the final path of
/// the one begins with the final path of the other and a backslash. Where
/// the system cannot name them (wine, past about 265 characters), true:
/// each name on the way was opened without following a reparse point.
bool liesIn(HANDLE file, HANDLE folder);

/// The whole of `data` at `offset`.
bool writeAllAt(HANDLE file, const char* data, DWORD length, uint64_t offset);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_FILES_WIN32_H
