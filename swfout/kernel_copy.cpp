#include "swfout/kernel_copy.h"

#include "platform/copy.h"
#include "swfout/body_length.h"

BodyCopy copyBodyInKernel(std::FILE* input, std::FILE* output, uint64_t written, size_t bufferSize) {
  BodyCopy result;
  uint64_t inputLeft = 0;
  if (!platform::canCopyInKernel(input, output, inputLeft)) return result;
  uint64_t end = written + inputLeft;
  if (!fitsFileLength(end)) return result;
  end -= end % bufferSize;
  if (end <= written) return result;

  // The header and the first chunk go out before the kernel writes after them.
  if (std::fflush(output) != 0) {
    result.outputFailed = true;
    return result;
  }
  const platform::KernelCopy outcome = platform::copyInKernel(input, output, end - written, result.copied);
  result.outputFailed = outcome == platform::KernelCopy::OutputFailed;
  return result;
}
