#include "platform/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/files_posix.h"

namespace platform {

namespace {

// Copies up to `length` bytes from offset `from` of `source` to offset `to`
// of `target` inside the kernel (copy_file_range), without moving either
// descriptor's offset. Stops where the kernel refuses, fails or finds the
// input's end. @returns the bytes copied; `error` is the errno that stopped
// it, or 0.
uint64_t copyByKernel(int source, off_t from, int target, off_t to, uint64_t length, int& error) {
  error = 0;
  uint64_t copied = 0;
  while (copied < length) {
    const uint64_t left = length - copied;
    const size_t ask = left < (uint64_t{1} << 30) ? static_cast<size_t>(left) : size_t{1} << 30;
    const ssize_t done = copy_file_range(source, &from, target, &to, ask, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) error = errno;
    if (done <= 0) break;
    copied += static_cast<uint64_t>(done);
  }
  return copied;
}

}  // namespace

bool copyRange(FileHandle source, uint64_t from, FileHandle target, uint64_t to, uint64_t length) {
  // The kernel copies what it can (not across file systems, for one); the
  // rest goes through a buffer, which meets any real failure itself.
  int error = 0;
  const uint64_t copied = copyByKernel(static_cast<int>(source), static_cast<off_t>(from),
                                       static_cast<int>(target), static_cast<off_t>(to), length, error);
  from += copied;
  to += copied;
  length -= copied;
  if (length == 0) return true;
  std::vector<char> buffer(65536);
  while (length > 0) {
    const size_t piece = length < buffer.size() ? static_cast<size_t>(length) : buffer.size();
    if (!readAllAt(static_cast<int>(source), buffer.data(), piece, from)) return false;
    if (!writeAllAt(static_cast<int>(target), buffer.data(), piece, to)) return false;
    from += piece;
    to += piece;
    length -= piece;
  }
  return true;
}

std::optional<uint64_t> canCopyInKernel(std::FILE* input, std::FILE* output) {
  struct stat in;
  struct stat out;
  // A pipe, a FIFO or a device has no offsets to copy between.
  if (fstat(fileno(input), &in) != 0 || fstat(fileno(output), &out) != 0) return std::nullopt;
  if (!S_ISREG(in.st_mode) || !S_ISREG(out.st_mode)) return std::nullopt;
  const off_t position = ftello(input);
  if (position < 0 || position > in.st_size) return std::nullopt;
  return static_cast<uint64_t>(in.st_size - position);
}

KernelCopied copyInKernel(std::FILE* input, std::FILE* output, uint64_t length) {
  KernelCopied result{KernelCopy::Stopped, 0};
  // The logical positions: the input's buffer may hold bytes read ahead.
  const off_t inputStart = ftello(input);
  const off_t outputStart = ftello(output);
  if (inputStart < 0 || outputStart < 0) return result;
  int error = 0;
  const uint64_t copied = copyByKernel(fileno(input), inputStart, fileno(output), outputStart, length, error);
  // Both go on after the copied bytes; the seek drops what the input's
  // buffer read ahead.
  result.copied = copied;
  if (fseeko(output, outputStart + static_cast<off_t>(copied), SEEK_SET) != 0 ||
      fseeko(input, inputStart + static_cast<off_t>(copied), SEEK_SET) != 0) {
    result.outcome = KernelCopy::OutputFailed;
    return result;
  }
  // These are the output's own failures, which reading and writing would
  // meet the same way; anything else (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP,
  // EIO, an input that ended early) is left to the ordinary copy to meet or
  // not.
  if (error == ENOSPC || error == EFBIG || error == EDQUOT) {
    result.outcome = KernelCopy::OutputFailed;
  } else {
    result.outcome = copied == length ? KernelCopy::Whole : KernelCopy::Stopped;
  }
  return result;
}

}  // namespace platform
