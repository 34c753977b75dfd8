// How many processors the run may use, for its workers.
#ifndef QUILLORN_PLATFORM_PROCESSORS_H
#define QUILLORN_PLATFORM_PROCESSORS_H

namespace platform {

/// POSIX: the processors that the process may run on (its affinity, which
/// taskset and a container's CPU set narrow), at least 1. Windows: 1, as
/// the console program converts one file at a time.
unsigned processorsAvailable();

}  // namespace platform

#endif  // QUILLORN_PLATFORM_PROCESSORS_H
