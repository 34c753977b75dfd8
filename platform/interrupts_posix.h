// What the POSIX halves of the platform layer share about interrupts. Not
// for the driver.
#ifndef QUILLORN_PLATFORM_INTERRUPTS_POSIX_H
#define QUILLORN_PLATFORM_INTERRUPTS_POSIX_H

#include <signal.h>

#include <string>

namespace platform {

// Holds the interrupts for its scope, in whichever thread: what it guards
// either happens whole or not at all, and an interrupt that came meanwhile
// acts at its end. Scopes may nest.
class CInterruptsHeld {
 public:
  CInterruptsHeld();
  CInterruptsHeld(const CInterruptsHeld&) = delete;
  CInterruptsHeld& operator=(const CInterruptsHeld&) = delete;
  ~CInterruptsHeld();

 private:
  sigset_t saved;
};

/// The file `name` in `directory` (AT_FDCWD: a path) is deleted by an
/// interrupt. Call with interrupts held. @returns false, registering
/// nothing, when the memory for it is lacking.
bool deleteOnInterrupt(int directory, const std::string& name);

/// The same for the file open as `file`, which an interrupt deletes only
/// while `name` still names it.
bool deleteOnInterrupt(int directory, const std::string& name, int file);

/// It no longer is. Call with interrupts held.
void forgetOnInterrupt(int directory, const std::string& name);

/// Whatever registered name now names the open file `file` no longer is
/// deleted by an interrupt. Call with interrupts held.
void forgetOnInterrupt(int file);

/// Before the first thread of the run beside the one calling is started:
/// the interrupts are from now on blocked in the calling thread (so in every
/// thread it starts) and one thread of their own waits for them, the files
/// registered so far still deleted. @returns false, nothing changed (a
/// handler takes them still), where that thread cannot be started: no other
/// may start then either. Call from the thread that set them up.
bool interruptsWaitedFor();

}  // namespace platform

#endif  // QUILLORN_PLATFORM_INTERRUPTS_POSIX_H
