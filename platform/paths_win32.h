// What the Win32 halves of the platform layer share about names. Not for
// the driver.
#ifndef QUILLORN_PLATFORM_PATHS_WIN32_H
#define QUILLORN_PLATFORM_PATHS_WIN32_H

#include <cstddef>
#include <string>

namespace platform {

/// UTF-16 from WTF-8 (paths.h), and back; a byte that is not WTF-8
/// stands for itself.
std::wstring wideFromWtf8(const std::string& text);
std::string wtf8From(const wchar_t* wide, size_t units);
std::string wtf8From(const std::wstring& wide);

/// The form in which `path` (WTF-8) is handed to the system: UTF-16, and a
/// long qualified path through \\?\.
std::wstring systemPath(const std::string& path);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_PATHS_WIN32_H
