// Threads for the workers of a batch, started without an exception to
// throw: a C++ runtime that builds one out of memory may fail itself.
#ifndef QUILLORN_PLATFORM_THREADS_H
#define QUILLORN_PLATFORM_THREADS_H

#include <functional>

namespace platform {

/// Called before a thread of the run beside the calling one is started (a
/// batch's workers, an encoder's own): from now on the interrupts are taken
/// by a thread of their own and blocked in the caller and in every thread
/// it starts (see setUpInterrupts). @returns false where that cannot be
/// set up: then no other thread may be started, and the caller does the
/// work itself or fails. Call from the thread that set up the interrupts.
bool readyForThreads();

/// Runs `work` on each of up to `count` new threads (all blocked from the
/// interrupts as the thread that starts them is) and waits for every one to
/// end, readyForThreads called first. @returns how many could be started:
/// 0 where none could, and `work` was not run.
unsigned runOnThreads(unsigned count, const std::function<void()>& work);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_THREADS_H
