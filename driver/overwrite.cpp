#include "driver/overwrite.h"

#include <cstdio>
#include <memory>

#include "driver/conversion_pass.h"
#include "platform/platform.h"
#include "swfout/swf_out_stream.h"

namespace {

// How long /O waits for another program's lock on its input.
const unsigned kLockWaitMilliseconds = 10 * 1000;

bool fail(Report& failure, MessageId message, const std::string& detail = std::string()) {
  failure = Report{message, detail};
  return false;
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

// Deletes the file beside the input at the end of its scope unless it was
// renamed over the input or is kept as the result.
class CBesideCloser {
 public:
  explicit CBesideCloser(platform::FileBeside& beside) : beside(beside) {}
  CBesideCloser(const CBesideCloser&) = delete;
  CBesideCloser& operator=(const CBesideCloser&) = delete;
  ~CBesideCloser() { platform::discardFileBeside(beside); }

 private:
  platform::FileBeside& beside;
};

struct StreamCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A failure of the output's own writing, which a file elsewhere may not meet.
bool isOutputFailure(const Report& failure) {
  return failure.message == MessageId::InitializeFailed || failure.message == MessageId::WriteFailed ||
         failure.message == MessageId::TerminateFailed;
}

// Opens and locks the input; another program's lock is waited for once, with
// a bound, and said.
bool openInput(const std::string& inputPath, const std::string& inputName, platform::FileHandle& input,
               platform::FileState& pinned, Report& failure) {
  platform::InputOpen opened = platform::openLockedInput(inputPath, input, pinned, 0);
  if (opened == platform::InputOpen::Busy) {
    report(Report{MessageId::InputBusyWaiting, inputName});
    opened = platform::openLockedInput(inputPath, input, pinned, kLockWaitMilliseconds);
  }
  switch (opened) {
    case platform::InputOpen::Opened:
      return true;
    case platform::InputOpen::Busy:
      return fail(failure, MessageId::InputBusy, inputName);
    case platform::InputOpen::NotRegular:
      return fail(failure, MessageId::NotRegularFile, inputName);
    case platform::InputOpen::Failed:
      break;
  }
  return fail(failure, MessageId::InputNotOpened, inputName);
}

// The copy of a whole result (`kept`, at `keptPath`) into the input itself.
bool copyIntoInput(const std::string& inputPath, platform::FileHandle input, const platform::FileState& pinned,
                   platform::FileHandle kept, const std::string& keptPath, Report& failure) {
  switch (platform::replaceFile(inputPath, input, pinned, kept)) {
    case platform::Replacement::Replaced:
      return true;
    case platform::Replacement::Changed:
      return fail(failure, MessageId::InputChanged, keptPath);
    case platform::Replacement::Impossible:
    case platform::Replacement::Failed:
      break;
  }
  return fail(failure, MessageId::WriteBackFailed, keptPath);
}

enum class BesideOutcome { Done, Failed, UseTemporary };

// The conversion written straight into a new file beside the input, which
// then takes the input's place: the result is written once.
BesideOutcome convertBeside(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                            platform::FileHandle input, const platform::FileState& pinned, std::FILE* reader,
                            platform::FileBeside& beside, Report& failure, bool& warn) {
  CBesideCloser besideCloser(beside);
  std::FILE* writer = platform::openStream(beside.handle, "wb");
  if (writer == nullptr) return BesideOutcome::UseTemporary;
  std::unique_ptr<CSwfOutStream> stream;
  const PassOutcome outcome =
      runConversionPass(inputPath, inputName, beside.path, mode, stream, failure, warn, reader, writer);
  if (stream && outcome == PassOutcome::Failed) stream->abandon();
  stream.reset();
  switch (outcome) {
    case PassOutcome::Refused:
      return BesideOutcome::Done;
    case PassOutcome::Failed:
    case PassOutcome::TerminateFailed:
      // A full file system here may still take the copy into the input.
      return isOutputFailure(failure) ? BesideOutcome::UseTemporary : BesideOutcome::Failed;
    case PassOutcome::Finished:
      break;
  }
  switch (platform::replaceWithFileBeside(beside, input, pinned)) {
    case platform::Replacement::Replaced:
      return BesideOutcome::Done;
    case platform::Replacement::Changed:
      platform::closeFileBeside(beside);
      fail(failure, MessageId::InputChanged, beside.path);
      return BesideOutcome::Failed;
    case platform::Replacement::Failed:
      platform::closeFileBeside(beside);
      fail(failure, MessageId::WriteBackFailed, beside.path);
      return BesideOutcome::Failed;
    case platform::Replacement::Impossible:
      break;
  }
  // The file beside is whole but cannot be the input: its bytes go in.
  if (!copyIntoInput(inputPath, input, pinned, beside.handle, beside.path, failure)) {
    platform::closeFileBeside(beside);
    return BesideOutcome::Failed;
  }
  return BesideOutcome::Done;
}

}  // namespace

bool convertInPlace(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                    Report& failure, bool& firstTagNotFileAttributes) {
  firstTagNotFileAttributes = false;
  if (!platform::pathExists(inputPath)) return fail(failure, MessageId::InputNotFound, inputName);

  // The file read is the file locked, and the one whose state is pinned.
  platform::FileHandle input = platform::kNoFile;
  platform::FileState pinned;
  if (!openInput(inputPath, inputName, input, pinned, failure)) return false;
  CHandleCloser inputCloser(input);
  std::unique_ptr<std::FILE, StreamCloser> reader(platform::openStream(input, "rb"));
  if (!reader) return fail(failure, MessageId::InputNotOpened, inputName);

  bool warn = false;
  platform::FileBeside beside;
  if (platform::createFileBeside(inputPath, input, pinned, beside)) {
    switch (convertBeside(inputPath, inputName, mode, input, pinned, reader.get(), beside, failure, warn)) {
      case BesideOutcome::Done:
        firstTagNotFileAttributes = warn;
        return true;
      case BesideOutcome::Failed:
        return false;
      case BesideOutcome::UseTemporary:
        // Read again from the start, into the temporary directory.
        if (std::fseek(reader.get(), 0, SEEK_SET) != 0) return fail(failure, MessageId::InputReadFailed, inputName);
        break;
    }
  }

  // Made only now, so that no run that ends earlier leaves one behind.
  std::string temporaryPath;
  platform::FileHandle temporary = platform::kNoFile;
  if (!platform::createTempFile(temporaryPath, temporary)) return fail(failure, MessageId::TempFileNotCreated);
  CHandleCloser temporaryCloser(temporary);
  std::FILE* writer = platform::openStream(temporary, "wb");
  if (writer == nullptr) {
    platform::deleteTempFile(temporaryPath, temporary, false);
    return fail(failure, MessageId::TempFileNotCreated);
  }

  std::unique_ptr<CSwfOutStream> stream;
  const PassOutcome outcome = runConversionPass(inputPath, inputName, temporaryPath, mode, stream, failure,
                                                warn, reader.get(), writer);
  if (stream && outcome == PassOutcome::Failed) stream->abandon();
  stream.reset();
  if (outcome != PassOutcome::Finished) {
    // The input stays as it was; an unfinished temporary file is no result.
    platform::deleteTempFile(temporaryPath, temporary, false);
    return outcome == PassOutcome::Refused;
  }

  // Until the input holds the whole result, the temporary file is the only
  // complete one, so it stays whenever the write-back does not happen.
  if (!copyIntoInput(inputPath, input, pinned, temporary, temporaryPath, failure)) {
    platform::keepOnInterrupt(temporaryPath);
    return false;
  }
  platform::deleteTempFile(temporaryPath, temporary, false);
  firstTagNotFileAttributes = warn;
  return true;
}
