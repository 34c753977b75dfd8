#include "driver/overwrite.h"

#include <cstdio>
#include <memory>

#include "driver/conversion_pass.h"
#include "driver/marked_copy.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
#include "platform/replace.h"
#include "platform/system_error.h"
#include "platform/temp_files.h"
#include "swfout/stdio_file.h"

namespace {

// How long /O waits for another program's lock on its input.
const unsigned kLockWaitMilliseconds = 10 * 1000;

PassResult fail(MessageId message, const std::string& detail = std::string(), int systemError = 0) {
  PassResult result;
  result.outcome = PassOutcome::Failed;
  result.report = Report{message, detail, systemError};
  return result;
}

// The reason of the system call that failed just now.
int lastError() { return platform::lastSystemError().code; }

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

// A failure of the output's own writing, which a file elsewhere may not meet.
bool isOutputFailure(const Report& failure) {
  return failure.message == MessageId::InitializeFailed || failure.message == MessageId::WriteFailed ||
         failure.message == MessageId::TerminateFailed;
}

// Opens and locks the input; another program's lock is waited for once, with
// a bound, and said.
PassResult openInput(const std::string& inputPath, const std::string& inputName, platform::FileHandle& input,
                     platform::FileState& pinned) {
  platform::InputOpen opened = platform::openLockedInput(inputPath, input, pinned, 0);
  if (opened == platform::InputOpen::Busy) {
    report(Report{MessageId::InputBusyWaiting, inputName});
    opened = platform::openLockedInput(inputPath, input, pinned, kLockWaitMilliseconds);
  }
  switch (opened) {
    case platform::InputOpen::Opened:
      return PassResult();
    case platform::InputOpen::Busy:
      return fail(MessageId::InputBusy, inputName);
    case platform::InputOpen::NotRegular:
      return fail(MessageId::NotRegularFile, inputName);
    case platform::InputOpen::Failed:
      break;
  }
  return fail(MessageId::InputNotOpened, inputName, lastError());
}

// The copy of a whole result (`kept`, at `keptPath`) into the input itself.
PassResult copyIntoInput(const std::string& inputPath, platform::FileHandle input,
                         const platform::FileState& pinned, platform::FileHandle kept,
                         const std::string& keptPath) {
  const platform::Replacement replaced = platform::replaceFile(inputPath, input, pinned, kept, copyMarked);
  const int error = lastError();
  switch (replaced) {
    case platform::Replacement::Replaced:
      return PassResult();
    case platform::Replacement::Changed:
      return fail(MessageId::InputChanged, keptPath);
    case platform::Replacement::Impossible:
    case platform::Replacement::Failed:
      break;
  }
  return fail(MessageId::WriteBackFailed, keptPath, error);
}

enum class BesideOutcome { Done, Failed, UseTemporary };

// The conversion written straight into a new file beside the input, which
// then takes the input's place: the result is written once.
BesideOutcome convertBeside(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                            platform::FileHandle input, const platform::FileState& pinned, std::FILE* reader,
                            platform::FileBeside& beside, PassResult& result) {
  CBesideCloser besideCloser(beside);
  std::FILE* writer = platform::openStream(beside.handle.get(), "wb");
  if (writer == nullptr) return BesideOutcome::UseTemporary;
  result = runConversionPass(inputPath, inputName, beside.path, mode, reader, writer);
  switch (result.outcome) {
    case PassOutcome::Refused:
      return BesideOutcome::Done;
    case PassOutcome::Failed:
    case PassOutcome::CommitFailed:
      // A full file system here may still take the copy into the input.
      if (isOutputFailure(result.report)) return BesideOutcome::UseTemporary;
      result.outcome = PassOutcome::Failed;
      return BesideOutcome::Failed;
    case PassOutcome::Finished:
      break;
  }
  const bool warning = result.warning;
  const bool holdsAbc = result.holdsAbc;
  const PassEffect effect = result.effect;
  switch (platform::replaceWithFileBeside(beside, input, pinned)) {
    case platform::Replacement::Replaced:
      return BesideOutcome::Done;
    case platform::Replacement::Changed:
      platform::closeFileBeside(beside);
      result = fail(MessageId::InputChanged, beside.path);
      return BesideOutcome::Failed;
    case platform::Replacement::Failed: {
      const int error = lastError();
      platform::closeFileBeside(beside);
      result = fail(MessageId::WriteBackFailed, beside.path, error);
      return BesideOutcome::Failed;
    }
    case platform::Replacement::Impossible:
      break;
  }
  // The file beside is whole but cannot be the input: its bytes go in.
  result = copyIntoInput(inputPath, input, pinned, beside.handle.get(), beside.path);
  if (result.outcome != PassOutcome::Finished) {
    platform::closeFileBeside(beside);
    return BesideOutcome::Failed;
  }
  result.warning = warning;
  result.holdsAbc = holdsAbc;
  result.effect = effect;
  return BesideOutcome::Done;
}

}  // namespace

PassResult convertInPlace(const std::string& inputPath, const std::string& inputName, const PassMode& mode) {
  if (!platform::pathExists(inputPath)) return fail(MessageId::InputNotFound, inputName, lastError());

  // The file read is the file locked, and the one whose state is pinned.
  platform::FileHandle locked = platform::kNoFile;
  platform::FileState pinned;
  const PassResult opened = openInput(inputPath, inputName, locked, pinned);
  if (opened.outcome != PassOutcome::Finished) return opened;
  // Closing the input ends its lock.
  const platform::UniqueHandle inputOwner(locked);
  const platform::FileHandle input = inputOwner.get();
  StdioFile reader(platform::openStream(input, "rb"));
  if (!reader) return fail(MessageId::InputNotOpened, inputName, lastError());
  // Before the file beside is made: no file of this run could take it.
  const PassResult fits = refuseBeyondFileLength(reader.get(), inputName);
  if (fits.outcome != PassOutcome::Finished) return fits;

  platform::FileBeside beside;
  if (platform::createFileBeside(inputPath, input, pinned, beside)) {
    PassResult result;
    switch (convertBeside(inputPath, inputName, mode, input, pinned, reader.get(), beside, result)) {
      case BesideOutcome::Done:
      case BesideOutcome::Failed:
        return result;
      case BesideOutcome::UseTemporary:
        // Read again from the start, into the temporary directory.
        if (std::fseek(reader.get(), 0, SEEK_SET) != 0) {
          return fail(MessageId::InputReadFailed, inputName, lastError());
        }
        break;
    }
  }

  // Made only now, so that no run that ends earlier leaves one behind.
  std::string temporaryPath;
  platform::FileHandle created = platform::kNoFile;
  if (!platform::createTempFile(temporaryPath, created)) return fail(MessageId::TempFileNotCreated, "", lastError());
  const platform::UniqueHandle temporaryOwner(created);
  const platform::FileHandle temporary = temporaryOwner.get();
  std::FILE* writer = platform::openStream(temporary, "wb");
  if (writer == nullptr) {
    const int error = lastError();
    platform::deleteTempFile(temporaryPath, temporary, false);
    return fail(MessageId::TempFileNotCreated, "", error);
  }

  PassResult result = runConversionPass(inputPath, inputName, temporaryPath, mode, reader.get(), writer);
  if (result.outcome != PassOutcome::Finished) {
    // The input stays as it was; an unfinished temporary file is no result.
    platform::deleteTempFile(temporaryPath, temporary, false);
    if (result.outcome == PassOutcome::CommitFailed) result.outcome = PassOutcome::Failed;
    return result;
  }

  // Until the input holds the whole result, the temporary file is the only
  // complete one, so it stays whenever the write-back does not happen.
  const bool warning = result.warning;
  const bool holdsAbc = result.holdsAbc;
  const PassEffect effect = result.effect;
  result = copyIntoInput(inputPath, input, pinned, temporary, temporaryPath);
  if (result.outcome != PassOutcome::Finished) {
    platform::keepOnInterrupt(temporaryPath);
    return result;
  }
  platform::deleteTempFile(temporaryPath, temporary, false);
  result.warning = warning;
  result.holdsAbc = holdsAbc;
  result.effect = effect;
  return result;
}
