#include "driver/overwrite.h"

#include "platform/platform.h"

bool makeTemporaryOutput(std::string& temporaryPath, Report& failure) {
  if (platform::createTempFile(temporaryPath)) return true;
  failure = Report{MessageId::TempFileNotCreated, std::string()};
  return false;
}

bool replaceInput(const std::string& input, const std::string& temporaryPath, Report& failure) {
  // A copy into the existing input, never a rename: the input keeps its
  // identity, permissions and owner. Until the copy is known to be whole,
  // the temporary file is the only complete result, so it stays.
  if (!platform::copyFileOver(temporaryPath, input)) {
    failure = Report{MessageId::WriteBackFailed, temporaryPath};
    return false;
  }
  platform::deleteFile(temporaryPath);
  return true;
}
