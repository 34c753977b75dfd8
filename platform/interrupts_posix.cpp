#include "platform/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/interrupts_posix.h"

namespace platform {

namespace {

// A file an interrupt deletes: a directory descriptor and a name in it;
// where `pinned`, only while the name still names the file `device` and
// `inode` (a run's output, which another program may have put elsewhere).
struct InterruptEntry {
  int directory;
  std::string name;
  bool pinned;
  dev_t device;
  ino_t inode;
};

// Changed only while interrupts are held, so the handler never sees it
// midway; it grows as needed, and the handler only reads it.
std::vector<InterruptEntry> interruptEntries;

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void deleteEntry(const InterruptEntry& entry) {
  if (entry.pinned) {
    struct stat named;
    if (fstatat(entry.directory, entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != entry.device || named.st_ino != entry.inode) {
      return;
    }
  }
  unlinkat(entry.directory, entry.name.c_str(), 0);
}

// After the run's own files are gone, the process dies by the signal itself:
// a shell that runs it in a loop sees the signal and stops, where an exit
// status of 128 + n would tell it the program had handled it.
void onInterrupt(int signal) {
  for (const InterruptEntry& entry : interruptEntries) deleteEntry(entry);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signal);
  // Only a signal that the default action does not end could come back here.
  _exit(128 + signal);
}

// The copy of the name and a longer registry are made here, never in the
// handler. @returns false when the memory is lacking.
bool add(int directory, const std::string& name, bool pinned, dev_t device, ino_t inode) {
  try {
    interruptEntries.push_back(InterruptEntry{directory, name, pinned, device, inode});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

CInterruptsHeld::CInterruptsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kInterrupts) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &saved);
}

CInterruptsHeld::~CInterruptsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

bool deleteOnInterrupt(int directory, const std::string& name) {
  return add(directory, name, false, 0, 0);
}

bool deleteOnInterrupt(int directory, const std::string& name, int file) {
  struct stat opened;
  if (fstat(file, &opened) != 0) return false;
  return add(directory, name, true, opened.st_dev, opened.st_ino);
}

void forgetOnInterrupt(int directory, const std::string& name) {
  for (auto entry = interruptEntries.begin(); entry != interruptEntries.end();) {
    if (entry->directory == directory && entry->name == name) {
      entry = interruptEntries.erase(entry);
    } else {
      ++entry;
    }
  }
}

void forgetOnInterrupt(int file) {
  struct stat kept;
  if (fstat(file, &kept) != 0) return;
  for (auto entry = interruptEntries.begin(); entry != interruptEntries.end();) {
    struct stat named;
    if (fstatat(entry->directory, entry->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == kept.st_dev && named.st_ino == kept.st_ino) {
      entry = interruptEntries.erase(entry);
    } else {
      ++entry;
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

}  // namespace platform
