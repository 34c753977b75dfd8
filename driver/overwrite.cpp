#include "driver/overwrite.h"

#include <cstdio>

#include "messages/messages.h"
#include "platform/platform.h"

bool makeTemporaryOutput(std::string& temporaryPath) {
  if (platform::createTempFile(temporaryPath)) return true;
  std::fprintf(stderr, "%s", msg::kTempFileNotCreated);
  return false;
}

bool replaceInput(const std::string& input, const std::string& temporaryPath) {
  // A copy into the existing input, never a rename: the input keeps its
  // identity, permissions and owner. Until the copy is known to be whole,
  // the temporary file is the only complete result, so it stays.
  if (!platform::copyFileOver(temporaryPath, input)) {
    std::fprintf(stderr, msg::kWriteBackFailed, temporaryPath.c_str());
    return false;
  }
  platform::deleteFile(temporaryPath);
  return true;
}
