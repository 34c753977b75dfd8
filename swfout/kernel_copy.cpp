/*
 * Hands the kernel the part of a plain body that ends on a buffer boundary, leaving the tail to
 * the caller.
 */
#include "swfout/kernel_copy.h"

#include <optional>

#include "platform/copy.h"
#include "swfout/body_length.h"

BodyCopy copyBodyInKernel(std::FILE* input, std::FILE* output, uint64_t written, size_t bufferSize) {
  BodyCopy result;
  const std::optional<uint64_t> inputLeft = platform::canCopyInKernel(input, output);
  if (!inputLeft) return result;
  uint64_t end = written + *inputLeft;
  if (!fitsFileLength(end)) return result;
  // With 1000 bytes written, 5000 left and a 4096-byte buffer, end drops from 6000 to 4096, so
  // 3096 are copied.
  end -= end % bufferSize;
  if (end <= written) return result;

  // The header and the first chunk go out before the kernel writes after them.
  if (std::fflush(output) != 0) {
    result.outputFailed = true;
    return result;
  }
  const platform::KernelCopied copied = platform::copyInKernel(input, output, end - written);
  result.copied = copied.copied;
  result.outputFailed = copied.outcome == platform::KernelCopy::OutputFailed;
  return result;
}
