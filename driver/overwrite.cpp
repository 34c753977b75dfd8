#include "driver/overwrite.h"

#include <cstdio>
#include <memory>

#include "driver/conversion_pass.h"
#include "platform/platform.h"
#include "swfout/stdio_file.h"

namespace {

PassResult fail(MessageId message, const std::string& detail = std::string()) {
  PassResult result;
  result.outcome = PassOutcome::Failed;
  result.report = Report{message, detail};
  return result;
}

// Closes a handle at the end of its scope; closing the input ends its lock.
class CHandleCloser {
 public:
  explicit CHandleCloser(platform::FileHandle& handle) : handle(handle) {}
  CHandleCloser(const CHandleCloser&) = delete;
  CHandleCloser& operator=(const CHandleCloser&) = delete;
  ~CHandleCloser() { platform::closeFile(handle); }

 private:
  platform::FileHandle& handle;
};

}  // namespace

PassResult convertInPlace(const std::string& inputPath, const std::string& inputName, const PassMode& mode) {
  if (!platform::pathExists(inputPath)) return fail(MessageId::InputNotFound, inputName);

  // The file read is the file locked, and the one whose state is pinned.
  platform::FileHandle input = platform::kNoFile;
  platform::FileState pinned;
  switch (platform::openLockedInput(inputPath, input, pinned)) {
    case platform::InputOpen::Opened:
      break;
    case platform::InputOpen::NotRegular:
      return fail(MessageId::NotRegularFile, inputName);
    case platform::InputOpen::Failed:
      return fail(MessageId::InputNotOpened, inputName);
  }
  CHandleCloser inputCloser(input);
  StdioFile reader(platform::openStream(input, "rb"));
  if (!reader) return fail(MessageId::InputNotOpened, inputName);

  // Made only now, so that no run that ends earlier leaves one behind.
  std::string temporaryPath;
  platform::FileHandle temporary = platform::kNoFile;
  if (!platform::createTempFile(temporaryPath, temporary)) return fail(MessageId::TempFileNotCreated);
  CHandleCloser temporaryCloser(temporary);
  std::FILE* writer = platform::openStream(temporary, "wb");
  if (writer == nullptr) {
    platform::deleteTempFile(temporaryPath, temporary, true);
    return fail(MessageId::TempFileNotCreated);
  }

  PassResult result = runConversionPass(inputPath, inputName, temporaryPath, mode, reader.get(), writer);
  switch (result.outcome) {
    case PassOutcome::Refused:
      platform::deleteTempFile(temporaryPath, temporary, true);
      return result;
    case PassOutcome::Failed:
      // An unfinished temporary file stays, with FileLength 0.
      platform::deleteTempFile(temporaryPath, temporary, true);
      return result;
    case PassOutcome::CommitFailed:
      // The input stays as it was; an unfinished temporary file is no result.
      platform::deleteTempFile(temporaryPath, temporary, false);
      result.outcome = PassOutcome::Failed;
      return result;
    case PassOutcome::Finished:
      break;
  }
  // Until the input holds the whole result, the temporary file is the only
  // complete one, so it stays whenever the write-back does not happen.
  platform::FileState now;
  if (!platform::stateOf(inputPath, now) || !platform::sameFile(now, pinned) ||
      !platform::stateOf(input, now) || !platform::unchanged(now, pinned)) {
    return fail(MessageId::InputChanged, temporaryPath);
  }
  switch (platform::replaceFile(inputPath, input, pinned, temporary)) {
    case platform::Replacement::Replaced:
      break;
    case platform::Replacement::Changed:
      return fail(MessageId::InputChanged, temporaryPath);
    case platform::Replacement::Failed:
      return fail(MessageId::WriteBackFailed, temporaryPath);
  }
  platform::deleteTempFile(temporaryPath, temporary, false);
  return result;
}
