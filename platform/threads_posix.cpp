/*
 * Runs one callable on several pthreads and joins them before returning, so they can share it by
 * address, uncopied.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <vector>

#include "platform/interrupts_posix.h"

namespace platform {

namespace {

void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

bool readyForThreads() { return interruptsWaitedFor(); }

unsigned runOnThreads(unsigned count, const std::function<void()>& work) {
  if (count == 0 || !readyForThreads()) return 0;
  std::vector<pthread_t> started;
  // Room is taken before the first start, so push_back cannot throw and leave running threads
  // unjoined.
  started.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    pthread_t thread;
    // The signal mask is the starting thread's: the interrupts stay blocked.
    if (pthread_create(&thread, nullptr, runWork, const_cast<std::function<void()>*>(&work)) != 0) break;
    started.push_back(thread);
  }
  // If the fourth of 8 starts fails, the 3 already started are joined and 3 is returned.
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  return static_cast<unsigned>(started.size());
}

}  // namespace platform
