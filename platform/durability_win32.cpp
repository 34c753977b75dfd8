/*
 * Flushes files one by one, with no group barrier.
 */
#include "platform/durability.h"

#include <windows.h>

#include "platform/files_win32.h"

namespace platform {

size_t filesKeptOpenAtOnce() { return 0; }

std::vector<int> flushTogether(const std::vector<FileHandle>& files) {
  std::vector<int> errors(files.size(), 0);
  for (size_t at = 0; at < files.size(); ++at) {
    // A failure fills only its own slot; the files after it are still flushed.
    if (!FlushFileBuffers(asHandle(files[at]))) errors[at] = static_cast<int>(GetLastError());
  }
  return errors;
}

void flushFolder(FileHandle) {}

}  // namespace platform
