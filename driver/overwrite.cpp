#include "driver/overwrite.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "driver/conversion_pass.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "swfout/swf_out_stream.h"

namespace {

int complain(const char* format, const char* path) {
  std::fprintf(stderr, format, path);
  return 1;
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

struct StreamCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

int convertInPlace(const std::string& qualifiedInput, bool revert) {
  if (!platform::pathExists(qualifiedInput)) return complain(msg::kInputNotFound, qualifiedInput.c_str());

  platform::FileHandle input = platform::kNoFile;
  platform::FileState pinned;
  switch (platform::openLockedInput(qualifiedInput, input, pinned)) {
    case platform::InputOpen::Opened:
      break;
    case platform::InputOpen::NotRegular:
      return complain(msg::kNotRegularFile, qualifiedInput.c_str());
    case platform::InputOpen::Failed:
      return complain(msg::kInputNotOpened, qualifiedInput.c_str());
  }
  CHandleCloser inputCloser(input);
  std::unique_ptr<FILE, StreamCloser> reader(platform::openStream(input, "rb"));
  if (!reader) return complain(msg::kInputNotOpened, qualifiedInput.c_str());

  std::string temporaryPath;
  platform::FileHandle temporary = platform::kNoFile;
  if (!platform::createTempFile(temporaryPath, temporary)) {
    std::fprintf(stderr, "%s", msg::kTempFileNotCreated);
    return 1;
  }
  CHandleCloser temporaryCloser(temporary);
  FILE* writer = platform::openStream(temporary, "wb");
  if (writer == nullptr) {
    platform::deleteTempFile(temporaryPath, temporary, true);
    std::fprintf(stderr, "%s", msg::kTempFileNotCreated);
    return 1;
  }

  std::unique_ptr<CSwfOutStream> stream;
  const PassOutcome outcome =
      runConversionPass(qualifiedInput, temporaryPath, revert, stream, reader.get(), writer);
  switch (outcome) {
    case PassOutcome::Refused:
      platform::deleteTempFile(temporaryPath, temporary, true);
      return 0;
    case PassOutcome::Failed:
      // Once an output exists, end at once: no destructor runs, so the
      // unfinished temporary file keeps FileLength 0 and replaces nothing.
      if (stream) std::exit(1);
      platform::deleteTempFile(temporaryPath, temporary, true);
      return 1;
    case PassOutcome::TerminateFailed:
      stream.reset();
      // The input stays as it was; an unfinished temporary file is no result.
      platform::deleteTempFile(temporaryPath, temporary, false);
      return 1;
    case PassOutcome::Finished:
      break;
  }
  stream.reset();

  // Until the input holds the whole result, the temporary file is the only
  // complete one, so it stays whenever the write-back does not happen.
  platform::FileState now;
  if (!platform::stateOf(qualifiedInput, now) || !platform::sameFile(now, pinned) ||
      !platform::stateOf(input, now) || !platform::unchanged(now, pinned)) {
    return complain(msg::kInputChanged, temporaryPath.c_str());
  }
  switch (platform::replaceFile(qualifiedInput, input, pinned, temporary)) {
    case platform::Replacement::Replaced:
      break;
    case platform::Replacement::Changed:
      return complain(msg::kInputChanged, temporaryPath.c_str());
    case platform::Replacement::Failed:
      return complain(msg::kWriteBackFailed, temporaryPath.c_str());
  }
  platform::deleteTempFile(temporaryPath, temporary, false);
  return 0;
}
