#ifndef QUILLORN_SWF_IO_SIZE_H
#define QUILLORN_SWF_IO_SIZE_H

#include <cstddef>

/// The unit of every read after the first window: the conversion pass reads,
/// decodes and writes the body in pieces of this size. Only a speed choice,
/// measured in bench/RESULTS.md: nothing the program does depends on it.
const size_t kIoSize = 64 * 1024;

#endif  // QUILLORN_SWF_IO_SIZE_H
