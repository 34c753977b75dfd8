#include "platform/interrupts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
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

// The files an interrupt deletes, and the lock that what must happen whole
// holds (CInterruptsHeld). Recursive: a held scope may call another.
struct InterruptRegistry {
  std::recursive_mutex lock;
  std::vector<InterruptEntry> entries;
  // The interrupts taken; those ignored at start are not among them.
  sigset_t watched;
  // A handler takes them, in the one thread the run has, which blocks them
  // while it holds. Cleared, with the lock held, once a thread of its own
  // waits for them instead (interruptsWaitedFor), never set again.
  std::atomic<bool> byHandler{false};
};

// Never destroyed: an interrupt may come while the process exits.
InterruptRegistry& registry() {
  static InterruptRegistry* const the = new InterruptRegistry;
  return *the;
}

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
[[noreturn]] void dieBy(int signal) {
  for (const InterruptEntry& entry : registry().entries) deleteEntry(entry);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signal);
  // Only a signal that the default action does not end could come back here.
  _exit(128 + signal);
}

// The one thread that takes the interrupts; every other blocks them. It
// waits for whatever must happen whole, and keeps the lock: the run does
// nothing more with its files.
void* watchInterrupts(void*) {
  int signal = 0;
  while (sigwait(&registry().watched, &signal) != 0) {
  }
  registry().lock.lock();
  dieBy(signal);
}

void onInterrupt(int signal) { dieBy(signal); }

// The copy of the name and a longer registry are made here, never when an
// interrupt comes. @returns false when the memory is lacking.
bool add(int directory, const std::string& name, bool pinned, dev_t device, ino_t inode) {
  try {
    registry().entries.push_back(InterruptEntry{directory, name, pinned, device, inode});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

CInterruptsHeld::CInterruptsHeld() {
  registry().lock.lock();
  if (registry().byHandler) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kInterrupts) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved);
  }
}

CInterruptsHeld::~CInterruptsHeld() {
  if (registry().byHandler) pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  registry().lock.unlock();
}

bool deleteOnInterrupt(int directory, const std::string& name) {
  return add(directory, name, false, 0, 0);
}

bool deleteOnInterrupt(int directory, const std::string& name, int file) {
  struct stat opened;
  if (fstat(file, &opened) != 0) return false;
  return add(directory, name, true, opened.st_dev, opened.st_ino);
}

void forgetOnInterrupt(int directory, const std::string& name) {
  std::vector<InterruptEntry>& entries = registry().entries;
  for (auto entry = entries.begin(); entry != entries.end();) {
    if (entry->directory == directory && entry->name == name) {
      entry = entries.erase(entry);
    } else {
      ++entry;
    }
  }
}

void forgetOnInterrupt(int file) {
  struct stat kept;
  if (fstat(file, &kept) != 0) return;
  std::vector<InterruptEntry>& entries = registry().entries;
  for (auto entry = entries.begin(); entry != entries.end();) {
    struct stat named;
    if (fstatat(entry->directory, entry->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == kept.st_dev && named.st_ino == kept.st_ino) {
      entry = entries.erase(entry);
    } else {
      ++entry;
    }
  }
}

void setUpInterrupts() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  InterruptRegistry& the = registry();
  static std::once_flag setUp;
  std::call_once(setUp, [&the] {
    sigemptyset(&the.watched);
    // A run of one thread takes them in a handler: a start costs no thread
    // until the run is about to start others (interruptsWaitedFor).
    the.byHandler = true;
    struct sigaction handler = {};
    handler.sa_handler = onInterrupt;
    sigemptyset(&handler.sa_mask);
    for (int signal : kInterrupts) sigaddset(&handler.sa_mask, signal);
    for (int signal : kInterrupts) {
      struct sigaction before;
      // A signal ignored at start (nohup, a background job) stays ignored.
      if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      sigaddset(&the.watched, signal);
      sigaction(signal, &handler, nullptr);
    }
  });
}

bool interruptsWaitedFor() {
  InterruptRegistry& the = registry();
  // Held as any change of the registry is: in handler mode the interrupts
  // are blocked here from now on, and one that comes meanwhile stays
  // pending, for the handler if the thread cannot start, else for the
  // thread, which takes it once this scope ends. Never both.
  CInterruptsHeld held;
  if (!the.byHandler) return true;
  bool any = false;
  for (int signal : kInterrupts) any = any || sigismember(&the.watched, signal) == 1;
  // Every one ignored: the handler takes none, the threads may start.
  if (!any) return true;
  pthread_attr_t attributes;
  pthread_t watcher;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    // What it does needs little stack: a run short of memory still has one.
    pthread_attr_setstacksize(&attributes, 256 << 10);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // It inherits this thread's mask, the interrupts blocked, as will every
    // thread started after it; this one keeps them blocked, as the scope's
    // end restores the mask only in handler mode.
    started = pthread_create(&watcher, &attributes, watchInterrupts, nullptr) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (started) the.byHandler = false;
  return started;
}

}  // namespace platform
