// Copying bytes between files, by the kernel where it can.
#ifndef QUILLORN_PLATFORM_COPY_H
#define QUILLORN_PLATFORM_COPY_H

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/files.h"

namespace platform {

/// Copies `length` bytes from offset `from` of `source` to offset `to` of
/// `target`, and flushes nothing. The one loop that copies whole files.
bool copyRange(FileHandle source, uint64_t from, FileHandle target, uint64_t to, uint64_t length);

/// Whether the kernel can copy between `input` and `output` without the
/// bytes passing through this process: both must be regular files.
/// @returns the bytes from the input's position to its end where it can;
/// none where it cannot, and always none where no such copy exists.
std::optional<uint64_t> canCopyInKernel(std::FILE* input, std::FILE* output);

/// How a copy by the kernel ended.
enum class KernelCopy {
  Whole,         // every byte asked for was copied
  Stopped,       // the kernel stopped early or cannot do it here (another
                 // file system, a file it cannot copy, the input ended):
                 // the rest is to be read and written as usual
  OutputFailed,  // writing the output failed (a full disk, a size limit),
                 // or the files could not be positioned after the copy
};

/// Copies `length` bytes from the position of `input` (where the next fread
/// would read, whatever its buffer holds) to the position of `output`, which
/// the caller has flushed, inside the kernel; then positions both after the
/// copied bytes. `copied` says how many bytes reached the output, whatever
/// the outcome.
struct KernelCopied {
  KernelCopy outcome;
  uint64_t copied = 0;
};
KernelCopied copyInKernel(std::FILE* input, std::FILE* output, uint64_t length);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_COPY_H
