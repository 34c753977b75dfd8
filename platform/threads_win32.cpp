/*
 * Runs one callable on several Windows threads at once and waits for them all; they share the
 * caller's object by address.
 */
#include "platform/threads.h"

#include <windows.h>
#include <process.h>

#include <vector>

namespace platform {

namespace {

unsigned __stdcall runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

// The console's handler runs in a thread of its own already.
bool readyForThreads() { return true; }

unsigned runOnThreads(unsigned count, const std::function<void()>& work) {
  std::vector<HANDLE> started;
  // Reserved first, so that push_back cannot run out of memory while threads are running.
  started.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    const uintptr_t thread =
        _beginthreadex(nullptr, 0, runWork, const_cast<std::function<void()>*>(&work), 0, nullptr);
    // The first refusal ends the starting; the count returned may then be short, even 0.
    if (thread == 0) break;
    started.push_back(reinterpret_cast<HANDLE>(thread));
  }
  for (HANDLE thread : started) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return static_cast<unsigned>(started.size());
}

}  // namespace platform
