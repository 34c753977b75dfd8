// What an interrupt (Ctrl-C, a kill) does to the files a run has in its
// care.
#ifndef QUILLORN_PLATFORM_INTERRUPTS_H
#define QUILLORN_PLATFORM_INTERRUPTS_H

namespace platform {

/// POSIX: SIGXFSZ is ignored, so that a file-size limit is a failed write;
/// SIGINT, SIGTERM and SIGHUP (unless ignored at start) delete the files
/// that the run has in its care (see COwnedFile) and end the process by the same
/// signal, its default action restored. A handler takes them while the run
/// has one thread; before it starts another (readyForThreads) one thread of
/// their own waits for them, blocked in every other. Call once, before any
/// other thread is started. Windows: Ctrl-C and Ctrl-Break
/// delete them too (but a two-path run's output) and end it with status
/// 130, and 149 for SIGBREAK, and so do a closed console (129, as SIGHUP)
/// and a logoff or shutdown (143, as SIGTERM).
void setUpInterrupts();

}  // namespace platform

#endif  // QUILLORN_PLATFORM_INTERRUPTS_H
