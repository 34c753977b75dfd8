#include "platform/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/interrupts_posix.h"

namespace platform {

namespace {

// The files an interrupt deletes: each a directory descriptor and a name
// in it, written only while interrupts are held, read by the handler.
struct InterruptSlot {
  volatile sig_atomic_t used;
  int directory;
  char name[PATH_MAX];
};
InterruptSlot interruptSlots[2];

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void onInterrupt(int signal) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) unlinkat(slot.directory, slot.name, 0);
  }
  _exit(128 + signal);
}

}  // namespace

CInterruptsHeld::CInterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kInterrupts) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &saved);
}

CInterruptsHeld::~CInterruptsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

void deleteOnInterrupt(int directory, const std::string& name) {
  if (name.size() >= PATH_MAX) return;
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used) continue;
    slot.directory = directory;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.used = 1;
    return;
  }
}

void forgetOnInterrupt(int directory, const std::string& name) {
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.used && slot.directory == directory && name == slot.name) slot.used = 0;
  }
}

void forgetOnInterrupt(int file) {
  struct stat kept;
  if (fstat(file, &kept) != 0) return;
  for (InterruptSlot& slot : interruptSlots) {
    struct stat named;
    if (slot.used && fstatat(slot.directory, slot.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == kept.st_dev && named.st_ino == kept.st_ino) {
      slot.used = 0;
    }
  }
}

void setUpInterrupts() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction handler = {};
  handler.sa_handler = onInterrupt;
  sigemptyset(&handler.sa_mask);
  for (int signal : kInterrupts) sigaddset(&handler.sa_mask, signal);
  for (int signal : kInterrupts) {
    struct sigaction before;
    // A signal ignored at start (nohup, a background job) stays ignored.
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

void keepOnInterrupt(const std::string& path) {
  CInterruptsHeld held;
  forgetOnInterrupt(AT_FDCWD, path);
}

}  // namespace platform
