#include "platform/interrupts.h"

#include <windows.h>

#include <new>
#include <utility>
#include <string>
#include <vector>

#include "platform/interrupts_win32.h"

namespace platform {

namespace {

// The files an interrupt deletes: each through a handle of its own with
// delete access; the path is what forgetOnInterrupt(path) names it by. Changed and
// read only under the interrupt lock, by any thread (the console's handler
// runs in one of its own); it grows as needed, and is never destroyed: an
// event may come while the process exits.
struct InterruptSlot {
  bool used = false;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string path;
};
std::vector<InterruptSlot>& interruptSlots = *new std::vector<InterruptSlot>;

// Taken by what must happen whole and by the handler, which never gives it
// back: an interrupt waits for those to end.
struct CInterruptLock {
  CInterruptLock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};
CInterruptLock interruptLock;

void releaseSlot(InterruptSlot& slot) {
  CloseHandle(slot.file);
  slot.file = INVALID_HANDLE_VALUE;
  slot.path.clear();
  slot.used = false;
}

bool sameIdentity(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// The status of a run ended by a console event: 128 + the number of the
// signal that the C runtime gives it (SIGINT 2, SIGBREAK 21); a closed
// console as a hung-up terminal (SIGHUP 1), a logoff or shutdown as SIGTERM.
BOOL WINAPI onInterrupt(DWORD event) {
  UINT status;
  switch (event) {
    case CTRL_C_EVENT:
      status = 128 + 2;
      break;
    case CTRL_BREAK_EVENT:
      status = 128 + 21;
      break;
    case CTRL_CLOSE_EVENT:
      status = 128 + 1;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = 128 + 15;
      break;
    default:
      return FALSE;
  }
  // Waits for whatever must happen whole, and keeps the lock: the run does
  // nothing more.
  EnterCriticalSection(&interruptLock.section);
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) deleteThroughHandle(slot.file);
  }
  // No exit handlers and no flushing of streams: the handles close, and the
  // files marked for deletion go with them.
  TerminateProcess(GetCurrentProcess(), status);
  return TRUE;
}

}  // namespace

CInterruptsHeld::CInterruptsHeld() { EnterCriticalSection(&interruptLock.section); }

CInterruptsHeld::~CInterruptsHeld() { LeaveCriticalSection(&interruptLock.section); }

void deleteOnInterrupt(HANDLE file, const std::string& path) {
  InterruptSlot slot;
  try {
    slot.path = path;
    interruptSlots.reserve(interruptSlots.size() + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &slot.file, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return;
  }
  slot.used = true;
  // A slot given back is taken again, so a long batch does not grow it.
  for (InterruptSlot& unused : interruptSlots) {
    if (unused.used) continue;
    std::swap(unused, slot);
    return;
  }
  interruptSlots.push_back(std::move(slot));  // the room is reserved: it cannot throw
}

void forgetOnInterrupt(const std::string& path) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used && slot.path == path) releaseSlot(slot);
  }
}

void forgetOnInterrupt(HANDLE file) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used && sameIdentity(slot.file, file)) releaseSlot(slot);
  }
}

bool deleteThroughHandle(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void setUpInterrupts() {
  // A run started with Ctrl-C turned off (a background start) keeps it off:
  // the system then calls no handler for it.
  SetConsoleCtrlHandler(onInterrupt, TRUE);
}

}  // namespace platform
