// What the Win32 halves of the platform layer share about interrupts. Not
// for the driver.
#ifndef QUILLORN_PLATFORM_INTERRUPTS_WIN32_H
#define QUILLORN_PLATFORM_INTERRUPTS_WIN32_H

#include <windows.h>

#include <string>

namespace platform {

// Holds the interrupts for its scope: what it guards (making and
// registering a new file, the last check and the replacement, the copy into
// the input) happens whole, and a console event that came meanwhile acts at
// its end.
class CInterruptsHeld {
 public:
  CInterruptsHeld();
  CInterruptsHeld(const CInterruptsHeld&) = delete;
  CInterruptsHeld& operator=(const CInterruptsHeld&) = delete;
  ~CInterruptsHeld();
};

/// The file open as `file` (with delete access), which `path` names, is
/// deleted by an interrupt, through a handle of its own: exactly that file,
/// whatever its name is then. Call with interrupts held.
void deleteOnInterrupt(HANDLE file, const std::string& path);

/// It no longer is, named by its path. Call with interrupts held.
void forgetOnInterrupt(const std::string& path);

/// It no longer is, named by an open handle on it. Call with interrupts held.
void forgetOnInterrupt(HANDLE file);

/// Marks the file open as `file` for deletion; it goes when its last handle
/// is closed. @returns false if the system refused.
bool deleteThroughHandle(HANDLE file);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_INTERRUPTS_WIN32_H
