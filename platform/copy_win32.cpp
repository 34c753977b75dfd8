/*
 * Copies file ranges through a 64 KiB buffer and declines every in-kernel copy.
 */
#include "platform/copy.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/files_win32.h"

namespace platform {

bool copyRange(FileHandle source, uint64_t from, FileHandle target, uint64_t to, uint64_t length) {
  std::vector<char> buffer(65536);
  while (length > 0) {
    // The last piece may be shorter: 70000 bytes go as 65536, then 4464.
    const DWORD piece = length < buffer.size() ? static_cast<DWORD>(length) : static_cast<DWORD>(buffer.size());
    if (!readAllAt(asHandle(source), buffer.data(), piece, from)) return false;
    if (!writeAllAt(asHandle(target), buffer.data(), piece, to)) return false;
    from += piece;
    to += piece;
    length -= piece;
  }
  return true;
}

// The body is copied by reading and writing here.
std::optional<uint64_t> canCopyInKernel(std::FILE*, std::FILE*) { return std::nullopt; }

// Stopped with 0 copied leaves the whole length to the caller, neither stream having moved.
KernelCopied copyInKernel(std::FILE*, std::FILE*, uint64_t) { return KernelCopied{KernelCopy::Stopped, 0}; }

}  // namespace platform
