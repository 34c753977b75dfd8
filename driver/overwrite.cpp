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

PassResult backupFailure(platform::Replacement replacement, const std::string& backupPath,
                         const std::string& keptPath) {
  if (replacement == platform::Replacement::BackupExists) return fail(MessageId::BackupExists, backupPath);
  return fail(MessageId::WriteBackFailed, keptPath);
}

// With /B, FILE.bak must be free to take the input's bytes: a file of that
// name is never replaced, and that input is not converted.
PassResult checkBackupPlace(const std::string& inputPath, bool backup, std::string& backupPath) {
  if (!backup) return PassResult();
  switch (platform::backupPlaceOf(inputPath, backupPath)) {
    case platform::BackupPlace::Free:
      return PassResult();
    case platform::BackupPlace::Exists:
      return fail(MessageId::BackupExists, backupPath);
    case platform::BackupPlace::Unusable:
      break;
  }
  return fail(MessageId::BackupNotMade, backupPath);
}

// The copy of a whole result (`kept`, at `keptPath`) into the input itself.
PassResult copyIntoInput(const std::string& inputPath, platform::FileHandle input,
                         const platform::FileState& pinned, platform::FileHandle kept,
                         const std::string& keptPath, bool backup, const std::string& backupPath) {
  const platform::Replacement replacement =
      platform::replaceFile(inputPath, input, pinned, kept, copyMarked, backup);
  const int error = lastError();
  switch (replacement) {
    case platform::Replacement::Replaced:
      return PassResult();
    case platform::Replacement::Changed:
      return fail(MessageId::InputChanged, keptPath);
    case platform::Replacement::BackupExists:
      return backupFailure(replacement, backupPath, keptPath);
    case platform::Replacement::Impossible:
    case platform::Replacement::Failed:
      break;
  }
  return fail(MessageId::WriteBackFailed, keptPath, error);
}

enum class BesideOutcome { Done, Failed, UseTemporary };

// What a finished pass says besides its outcome, carried over the
// replacement steps whose results take its place.
struct PassNotes {
  explicit PassNotes(const PassResult& pass)
      : warning(pass.warning), holdsAbc(pass.holdsAbc), effect(pass.effect) {}
  void restore(PassResult& result) const {
    result.warning = warning;
    result.holdsAbc = holdsAbc;
    result.effect = effect;
  }
  bool warning;
  bool holdsAbc;
  PassEffect effect;
};

// The pass into `beside` (a file beside the input, open for writing).
// @returns Done with a finished or refused `result`, Failed, or
// UseTemporary where the folder could not take the whole result.
BesideOutcome writeBeside(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                          std::FILE* reader, platform::FileBeside& beside, PassResult& result) {
  std::FILE* writer = platform::openStream(beside.handle.get(), "wb");
  if (writer == nullptr) return BesideOutcome::UseTemporary;
  result = runConversionPass(inputPath, inputName, beside.path, mode, reader, writer);
  switch (result.outcome) {
    case PassOutcome::Refused:
    case PassOutcome::Finished:
      return BesideOutcome::Done;
    case PassOutcome::Failed:
    case PassOutcome::CommitFailed:
      break;
  }
  // A full file system here may still take the copy into the input.
  if (isOutputFailure(result.report)) return BesideOutcome::UseTemporary;
  result.outcome = PassOutcome::Failed;
  return BesideOutcome::Failed;
}

// The conversion written straight into a new file beside the input, which
// then takes the input's place: the result is written once.
BesideOutcome convertBeside(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                            bool backup, platform::FileHandle input, const platform::FileState& pinned,
                            std::FILE* reader, platform::FileBeside& beside, PassResult& result) {
  CBesideCloser besideCloser(beside);
  const BesideOutcome written = writeBeside(inputPath, inputName, mode, reader, beside, result);
  if (written != BesideOutcome::Done || result.outcome == PassOutcome::Refused) return written;
  const PassNotes notes(result);
  std::string backupPath;
  result = checkBackupPlace(inputPath, backup, backupPath);
  if (result.outcome != PassOutcome::Finished) return BesideOutcome::Failed;
  const platform::Replacement replacement = platform::replaceWithFileBeside(beside, input, pinned, backup);
  switch (replacement) {
    case platform::Replacement::Replaced:
      notes.restore(result);
      return BesideOutcome::Done;
    case platform::Replacement::BackupExists:
      result = fail(MessageId::BackupExists, backupPath);
      return BesideOutcome::Failed;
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
  // The file beside is whole but cannot be the input: its bytes go in,
  // and it stays, under the kept result's name, until they are all there.
  platform::renameToKeptResult(beside);
  result = copyIntoInput(inputPath, input, pinned, beside.handle.get(), beside.path, backup, backupPath);
  if (result.outcome != PassOutcome::Finished) {
    if (result.report.message != MessageId::BackupExists) platform::closeFileBeside(beside);
    return BesideOutcome::Failed;
  }
  notes.restore(result);
  return BesideOutcome::Done;
}

// The conversion into the kept result beside the input, then copied into
// the input: where the input has more than one link or the folder cannot
// swap it. The kept result stays until the copy has ended.
BesideOutcome convertKept(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                          bool backup, platform::FileHandle input, const platform::FileState& pinned,
                          std::FILE* reader, platform::FileBeside& kept, PassResult& result) {
  CBesideCloser keptCloser(kept);
  const BesideOutcome written = writeBeside(inputPath, inputName, mode, reader, kept, result);
  if (written != BesideOutcome::Done || result.outcome == PassOutcome::Refused) return written;
  const PassNotes notes(result);
  std::string backupPath;
  result = checkBackupPlace(inputPath, backup, backupPath);
  if (result.outcome != PassOutcome::Finished) return BesideOutcome::Failed;
  result = copyIntoInput(inputPath, input, pinned, kept.handle.get(), kept.path, backup, backupPath);
  if (result.outcome != PassOutcome::Finished) {
    if (result.report.message != MessageId::BackupExists) platform::closeFileBeside(kept);
    return BesideOutcome::Failed;
  }
  notes.restore(result);
  return BesideOutcome::Done;
}

// Whether the input's header reads FileLength 0: a copy into it was cut.
bool markedUnfinished(platform::FileHandle input) {
  char header[8];
  return platform::readAllAt(input, header, 8, 0) && header[4] == 0 && header[5] == 0 && header[6] == 0 &&
         header[7] == 0;
}

}  // namespace

PassResult convertInPlace(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                          bool backup) {
  if (!platform::pathExists(inputPath)) return fail(MessageId::InputNotFound, inputName, lastError());

  // The file read is the file locked, and the one whose state is pinned.
  platform::FileHandle locked = platform::kNoFile;
  platform::FileState pinned;
  const PassResult opened = openInput(inputPath, inputName, locked, pinned);
  if (opened.outcome != PassOutcome::Finished) return opened;
  // Closing the input ends its lock.
  const platform::UniqueHandle inputOwner(locked);
  const platform::FileHandle input = inputOwner.get();

  // A file that cannot take its result is not converted at all.
  if (const int error = platform::writeBackRefusal(inputPath, input)) {
    PassResult refused = fail(MessageId::InputNotWritable, inputName);
    refused.report.systemError = error;
    return refused;
  }
  // A cut copy left the input unfinished and its whole result beside it:
  // that result is the user's to take, not to be made again from a cut file.
  std::string keptPath;
  if (platform::keptResultOf(inputPath, keptPath) && markedUnfinished(input)) {
    return fail(MessageId::EarlierRunUnfinished, keptPath);
  }

  StdioFile reader(platform::openStream(input, "rb"));
  if (!reader) return fail(MessageId::InputNotOpened, inputName, lastError());
  // Before the file beside is made: no file of this run could take it.
  const PassResult fits = refuseBeyondFileLength(reader.get(), inputName);
  if (fits.outcome != PassOutcome::Finished) return fits;

  platform::FileBeside beside;
  bool useTemporary = false;
  if (platform::createFileBeside(inputPath, input, pinned, beside)) {
    PassResult result;
    if (convertBeside(inputPath, inputName, mode, backup, input, pinned, reader.get(), beside, result) !=
        BesideOutcome::UseTemporary) {
      return result;
    }
    useTemporary = true;
  } else if (platform::createKeptResult(inputPath, beside)) {
    PassResult result;
    if (convertKept(inputPath, inputName, mode, backup, input, pinned, reader.get(), beside, result) !=
        BesideOutcome::UseTemporary) {
      return result;
    }
    useTemporary = true;
  }
  // Read again from the start, into the temporary directory.
  if (useTemporary && std::fseek(reader.get(), 0, SEEK_SET) != 0) {
    return fail(MessageId::InputReadFailed, inputName, lastError());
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
  const PassNotes notes(result);
  std::string backupPath;
  result = checkBackupPlace(inputPath, backup, backupPath);
  if (result.outcome != PassOutcome::Finished) {
    platform::deleteTempFile(temporaryPath, temporary, false);
    return result;
  }
  result = copyIntoInput(inputPath, input, pinned, temporary, temporaryPath, backup, backupPath);
  if (result.outcome != PassOutcome::Finished) {
    if (result.report.message == MessageId::BackupExists) {
      platform::deleteTempFile(temporaryPath, temporary, false);
    } else {
      platform::keepOnInterrupt(temporaryPath);
    }
    return result;
  }
  platform::deleteTempFile(temporaryPath, temporary, false);
  notes.restore(result);
  return result;
}
