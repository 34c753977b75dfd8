// Threads for the workers of a batch, started without an exception to
// throw: a C++ runtime that builds one out of memory may fail itself.
#ifndef QUILLORN_PLATFORM_THREADS_H
#define QUILLORN_PLATFORM_THREADS_H

#include <functional>

namespace platform {

/// Runs `work` on each of up to `count` new threads (all blocked from the
/// interrupts as the thread that starts them is) and waits for every one to
/// end. @returns how many could be started: 0 where none could, and `work`
/// was not run.
unsigned runOnThreads(unsigned count, const std::function<void()>& work);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_THREADS_H
