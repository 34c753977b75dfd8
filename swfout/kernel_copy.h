#ifndef QUILLORN_SWFOUT_KERNEL_COPY_H
#define QUILLORN_SWFOUT_KERNEL_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// How much of an uncompressed body the kernel copied.
struct BodyCopy {
  uint64_t copied = 0;        // bytes that reached the output, whatever came of it
  bool outputFailed = false;  // flushing or writing the output failed
};

/// Copies the rest of an uncompressed body from `input`, positioned at its
/// next byte, to `output`, which holds `written` bytes so far and is
/// buffered in pieces of `bufferSize`, inside the kernel where both are
/// regular files. It copies up to the last buffer boundary before the
/// output's end, so that a full disk is met where a buffered copy meets it:
/// in a write before that boundary, at the commit after it. It copies
/// nothing where the whole file could not stay below FileLength's limit:
/// such a body fails in the writes of its chunks. Both files are left
/// positioned after what was copied; the caller writes the rest as usual.
BodyCopy copyBodyInKernel(std::FILE* input, std::FILE* output, uint64_t written, size_t bufferSize);

#endif  // QUILLORN_SWFOUT_KERNEL_COPY_H
