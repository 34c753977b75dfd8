#include "driver/overwrite.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/conversion_pass.h"
#include "driver/group_barrier.h"
#include "driver/listing.h"
#include "driver/marked_copy.h"
#include "driver/pass_failure.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/handle.h"
#include "platform/owned_file.h"
#include "platform/paths.h"
#include "platform/replace.h"
#include "platform/system_error.h"
#include "swf/header.h"
#include "swfout/stdio_file.h"

namespace {

// How long /O waits for another program's lock on its input.
const unsigned kLockWaitMilliseconds = 10 * 1000;

// The reason of the system call that failed just now.
int lastError() { return platform::lastSystemError().code; }

// Opens and locks the input of /O: the file read is the file locked, and
// the one whose state is pinned (closing the handle ends the lock).
// Another program's lock is waited for once, with a bound, and said.
Result<platform::LockedFile> openInput(const platform::FileInFolder& inputFile, const std::string& inputName,
                                       const Notice& notice) {
  Result<platform::LockedFile> opened = platform::openLockedInput(inputFile, 0);
  if (!opened && opened.report().message == MessageId::InputBusy) {
    notice(Report{MessageId::InputBusyWaiting, inputName});
    opened = platform::openLockedInput(inputFile, kLockWaitMilliseconds);
  }
  return std::move(opened).named(inputName);
}

// The input of one run of /O, open, locked and read by `reader`, and what
// its write-back must still find (`pinned`).
struct InPlaceInput {
  const platform::FileInFolder& file;  // its name in its folder
  const std::string& name;  // qualified, for messages
  platform::FileHandle handle;
  const platform::FileState& pinned;
  std::FILE* reader;
};

// The pass of /O from the input into `writer` (which the pass closes),
// the file at `outputPath`.
PassResult convertInto(const InPlaceInput& input, const PassMode& mode, const std::string& outputPath,
                       std::FILE* writer) {
  return runConversionPass(std::string(), input.name, outputPath, mode, input.reader, writer);
}

// FILE.bak, with /B: whether it is wanted, and its qualified path.
struct Backup {
  bool wanted = false;
  std::string path;
};

// Where the backup of the input goes; a failure where the write-back may
// not go on. With /B, FILE.bak must be free to take the input's bytes: a
// file of that name is never replaced, and that input is not converted.
Result<Backup> checkBackupPlace(const platform::FileInFolder& input, bool wanted) {
  Backup backup;
  backup.wanted = wanted;
  if (!wanted) return backup;
  const platform::BackupSpot spot = platform::backupPlaceOf(input);
  backup.path = spot.path;
  switch (spot.place) {
    case platform::BackupPlace::Free:
      return backup;
    case platform::BackupPlace::Exists:
      return failed(MessageId::BackupExists, backup.path);
    case platform::BackupPlace::Unusable:
      break;
  }
  return failed(MessageId::BackupNotMade, backup.path);
}

// What the pass left in the file that holds its result: its length and the
// FileLength its header says.
struct ResultShape {
  bool known = false;
  uint64_t length = 0;
  uint32_t fileLength = 0;
};

ResultShape shapeOf(platform::FileHandle file) {
  ResultShape shape;
  const Result<platform::FileState> state = platform::stateOf(file);
  unsigned char header[kHeaderSize];
  if (!state || !platform::readAllAt(file, reinterpret_cast<char*>(header), sizeof header, 0)) {
    return shape;
  }
  shape.known = true;
  shape.length = state->size;
  shape.fileLength = parseHeader(header, sizeof header).fileLength;
  return shape;
}

// A report names only a whole result of this run: `failure`, which names
// `file` (the result, at the path the report gives), where that path still
// names it and it holds what the pass left (`left`), as the copy checks the
// input; that no whole result is left otherwise. Any other report as it is.
Report namingWhole(const Report& failure, platform::FileHandle file, const ResultShape& left) {
  const MessageId message = failure.message;
  if (message != MessageId::WriteBackFailed && message != MessageId::InputChanged) return failure;
  const ResultShape now = shapeOf(file);
  if (left.known && left.fileLength != 0 && now.known && now.length == left.length &&
      now.fileLength == left.fileLength) {
    const Result<platform::FileState> open = platform::stateOf(file);
    if (open) {
      const Result<platform::FileState> named = platform::stateOf(failure.detail);
      if (named && platform::sameFile(*open, *named)) return failure;
    }
  }
  return failed(MessageId::ResultNotKept);
}

// The copy of a whole result (`kept`, at `keptPath`, as the pass left it:
// `shape`) into the input itself.
Result<> copyIntoInput(const InPlaceInput& input, platform::FileHandle kept, const std::string& keptPath,
                         const ResultShape& shape, const Backup& backup) {
  const platform::ReplaceOutcome replacement =
      platform::replaceFile(input.file, input.handle, input.pinned, kept, copyMarked, backup.wanted);
  const int error = replacement.systemError;
  switch (replacement.route) {
    case platform::Replacement::Replaced:
      return succeeded();
    case platform::Replacement::Changed:
      return namingWhole(failed(MessageId::InputChanged, keptPath), kept, shape);
    case platform::Replacement::BackupExists:
      return failed(MessageId::BackupExists, backup.path);
    case platform::Replacement::BackupNotMade:
      return failed(MessageId::BackupNotMade, backup.path, error);
    case platform::Replacement::Impossible:
    case platform::Replacement::Failed:
      break;
  }
  return namingWhole(failed(MessageId::WriteBackFailed, keptPath, error), kept, shape);
}

// Whether a failed copy into the input leaves its whole result where the
// report names it: all but a FILE.bak that appeared meanwhile or could not
// be made, which stopped the copy before the input was touched, and a
// result that is no longer whole.
bool leavesResult(const Result<>& copied) {
  if (copied) return false;
  const MessageId message = copied.report().message;
  return message != MessageId::BackupExists &&
         message != MessageId::BackupNotMade && message != MessageId::ResultNotKept;
}

// The result of /O once the finished `pass` has been written back as
// `writeBack` says: what the pass said (the warning, the AS3 note, the -v
// effect) where the input holds its result, the write-back's failure
// otherwise.
PassResult writtenBack(const PassResult& pass, const Result<>& writeBack) {
  if (!writeBack) return writeBack.report();
  return pass;
}

// What a route beside the input came to: its result, or that the folder
// could not take the whole result, which the temporary directory then may.
struct BesideAttempt {
  bool useTemporary = false;
  PassResult result = PassDone();
  ResultShape shape;  // after a finished pass: what it left in its file
  InPlaceRest swap;   // set where the file beside waits for its group's barrier

  // Whether the pass wrote its whole result here: the write-back goes on.
  bool convertedWhole() const { return !useTemporary && result && !result->refused; }
};

BesideAttempt decided(const PassResult& result) { return BesideAttempt{false, result, ResultShape(), nullptr}; }
BesideAttempt useTemporary() { return BesideAttempt{true, PassDone(), ResultShape(), nullptr}; }

// The pass into `beside` (a file beside the input, open for writing).
BesideAttempt writeBeside(const InPlaceInput& input, const PassMode& mode, platform::COwnedFile& beside) {
  const Result<std::FILE*> writer = platform::openStream(beside.handle(), "wb");
  if (!writer) return useTemporary();
  const PassResult pass = convertInto(input, mode, beside.path(), *writer);
  // A full file system here may still take the copy into the input.
  if (!pass && pass.report().ofOutput) return useTemporary();
  BesideAttempt written = decided(pass);
  if (pass && !pass->refused) written.shape = shapeOf(beside.handle());
  return written;
}

// The whole result in `kept` copied into the input; `kept` is kept where
// the copy leaves it as the only whole result, and goes with its owner
// otherwise.
PassResult copyKeptIntoInput(const InPlaceInput& input, const BesideAttempt& written, platform::COwnedFile& kept,
                             const Backup& backup) {
  const PassResult& pass = written.result;
  const Result<> copied = copyIntoInput(input, kept.handle(), kept.path(), written.shape, backup);
  if (leavesResult(copied)) kept.keep();
  return writtenBack(pass, copied);
}

// `failure`, naming the file beside, which stays where it is whole (see
// namingWhole).
Report keptIfWhole(const Report& failure, platform::COwnedFile& beside, const ResultShape& shape) {
  const Report named = namingWhole(failure, beside.handle(), shape);
  if (leavesResult(named)) beside.keep();
  return named;
}

// What a swap of the file beside into the input's place came to, where it
// was not Impossible.
PassResult swappedIn(const platform::ReplaceOutcome& replaced, const BesideAttempt& written, const Backup& place,
                     platform::COwnedFile& beside) {
  switch (replaced.route) {
    case platform::Replacement::Replaced:
      return written.result;
    case platform::Replacement::BackupExists:
      return failed(MessageId::BackupExists, place.path);
    case platform::Replacement::BackupNotMade:
      return failed(MessageId::BackupNotMade, place.path, replaced.systemError);
    case platform::Replacement::Changed:
      return keptIfWhole(failed(MessageId::InputChanged, beside.path()), beside, written.shape);
    case platform::Replacement::Failed:
    case platform::Replacement::Impossible:
      break;
  }
  return keptIfWhole(failed(MessageId::WriteBackFailed, beside.path(), replaced.systemError), beside,
                     written.shape);
}

// A file beside that waits for its group's barrier, and all its swap
// needs: the input stays locked, and the file beside in the run's care,
// until then.
struct WaitingSwap {
  std::shared_ptr<platform::LockedFile> locked;
  std::shared_ptr<platform::COwnedFile> beside;
  platform::InputPlace at;
  Backup backup;
  BesideAttempt written;
  size_t place = 0;
};

// The end of a conversion whose file beside waited: once the barrier made
// it durable, the swap as alone, its folder left to the group's flush.
PassResult swapAfterBarrier(WaitingSwap& waiting, CGroupBarrier& group) {
  platform::ReplaceOutcome replaced{platform::Replacement::Failed, group.flushed(waiting.place)};
  if (replaced.systemError == 0) {
    // Its folder is let go with the file beside once that has its place.
    group.touched(waiting.beside->folder());
    replaced = platform::swapInFileBeside(*waiting.beside, waiting.at, waiting.locked->handle.get(),
                                          waiting.locked->state, waiting.backup.wanted);
  }
  const PassResult result = swappedIn(replaced, waiting.written, waiting.backup, *waiting.beside);
  // The file beside goes (unless the report names it) before the lock ends.
  waiting.beside.reset();
  waiting.locked.reset();
  return result;
}

// Where the file beside may wait for a group's barrier: the group, and the
// input's lock and file beside to keep until then.
struct Waiter {
  CGroupBarrier* group = nullptr;
  std::shared_ptr<platform::LockedFile> locked;
  std::shared_ptr<platform::COwnedFile> beside;
};

// The swap of the prepared file beside, to run once the group's barrier
// has passed, where the barrier takes it; empty where it must be swapped
// in now, alone.
InPlaceRest waitsForBarrier(const InPlaceInput& input, const Waiter& waiter, const BesideAttempt& written,
                            const platform::InputPlace& at, const Backup& backup) {
  if (waiter.group == nullptr) return nullptr;
  const std::optional<size_t> place =
      waiter.group->admit(waiter.beside->handle(), backup.wanted ? input.handle : platform::kNoFile,
                          written.shape.length);
  if (!place) return nullptr;
  const std::shared_ptr<WaitingSwap> waiting(
      new WaitingSwap{waiter.locked, waiter.beside, at, backup, written, *place});
  CGroupBarrier* const group = waiter.group;
  return [waiting, group]() { return swapAfterBarrier(*waiting, *group); };
}

// The conversion written straight into a new file beside the input, which
// then takes the input's place: the result is written once.
BesideAttempt convertBeside(const InPlaceInput& input, const PassMode& mode, bool backup,
                            platform::COwnedFile& beside, const platform::InputPlace& at, const Waiter& waiter) {
  const BesideAttempt written = writeBeside(input, mode, beside);
  if (!written.convertedWhole()) return written;
  const Result<Backup> place = checkBackupPlace(input.file, backup);
  if (!place) return decided(place.report());
  platform::ReplaceOutcome replaced{platform::Replacement::Replaced, 0};
  if (waiter.group != nullptr) {
    replaced = platform::prepareFileBeside(beside, input.handle);
    if (replaced.route == platform::Replacement::Replaced) {
      InPlaceRest swap = waitsForBarrier(input, waiter, written, at, *place);
      if (swap) {
        BesideAttempt waiting = written;
        waiting.swap = std::move(swap);
        return waiting;
      }
    }
  }
  if (replaced.route == platform::Replacement::Replaced) {
    replaced = platform::replaceWithFileBeside(beside, at, input.handle, input.pinned, backup);
  }
  if (replaced.route != platform::Replacement::Impossible) {
    return decided(swappedIn(replaced, written, *place, beside));
  }
  // The file beside is whole but cannot be the input: its bytes go in,
  // and it stays, under the kept result's name, until they are all there.
  platform::renameToKeptResult(beside, at);
  return decided(copyKeptIntoInput(input, written, beside, *place));
}

// The conversion into the kept result beside the input, then copied into
// the input: where the input has more than one link or the folder cannot
// swap it. The kept result stays until the copy has ended.
BesideAttempt convertKept(const InPlaceInput& input, const PassMode& mode, bool backup, platform::COwnedFile& kept) {
  const BesideAttempt written = writeBeside(input, mode, kept);
  if (!written.convertedWhole()) return written;
  const Result<Backup> place = checkBackupPlace(input.file, backup);
  if (!place) return decided(place.report());
  return decided(copyKeptIntoInput(input, written, kept, *place));
}

// The routes beside the input, the first one whose file can be made: the
// file that takes the input's place, else the kept result. The file made
// is removed at the end unless the report names it.
BesideAttempt convertBesideInput(const InPlaceInput& input, const PassMode& mode, bool backup, Waiter& waiter) {
  // Kept past this route only by a swap that waits for the barrier.
  const std::shared_ptr<platform::COwnedFile> owned(new platform::COwnedFile);
  waiter.beside = owned;
  platform::COwnedFile& beside = *owned;
  BesideAttempt attempt = useTemporary();
  const Result<platform::InputPlace> at = platform::createFileBeside(input.file, input.handle, input.pinned, beside);
  if (at) {
    attempt = convertBeside(input, mode, backup, beside, *at, waiter);
  } else if (platform::createKeptResult(input.file, beside)) {
    attempt = convertKept(input, mode, backup, beside);
  }
  waiter.beside.reset();
  return attempt;
}

// The conversion into a temporary file, then copied into the input. Until
// the input holds the whole result, the temporary file is the only
// complete one, so it stays whenever the write-back does not happen.
PassResult convertThroughTemporary(const InPlaceInput& input, const PassMode& mode, bool backup) {
  // Made only now, so that no run that ends earlier leaves one behind.
  platform::COwnedFile temporary;
  const Result<> made = temporary.createTemporary();
  if (!made) return made.report();
  const Result<std::FILE*> opened = platform::openStream(temporary.handle(), "wb");
  if (!opened) return failed(MessageId::TempFileNotCreated, "", opened.report().systemError);
  std::FILE* writer = *opened;
  // The input stays as it was where the pass does not finish; an unfinished
  // temporary file is no result.
  const PassResult pass = convertInto(input, mode, temporary.path(), writer);
  if (!pass || pass->refused) return pass;
  const ResultShape shape = shapeOf(temporary.handle());
  const Result<Backup> place = checkBackupPlace(input.file, backup);
  if (!place) return place.report();
  const Result<> copied = copyIntoInput(input, temporary.handle(), temporary.path(), shape, *place);
  if (leavesResult(copied)) temporary.keep();
  return writtenBack(pass, copied);
}

// Whether the input is a movie whose header reads FileLength 0: a copy
// into it was cut (the copy writes the result's "FWS" or "CWS" header with
// FileLength 0 first, and the real one last).
bool markedUnfinished(platform::FileHandle input) {
  unsigned char header[kHeaderSize];
  return platform::readAllAt(input, reinterpret_cast<char*>(header), sizeof header, 0) &&
         isMarkedUnfinished(header, sizeof header);
}

// What /O says of an input marked unfinished, whichever route cut it: the
// kept result beside it where that is a whole movie, read to its end as
// /L reads one; that none was found otherwise (a dead run's cut file there
// is none, and a temporary file elsewhere cannot be told from others).
PassResult earlierRunUnfinished(const platform::FileInFolder& input) {
  const std::string keptPath = platform::keptResultOf(input);
  if (!keptPath.empty() && isWholeMovie(listMovie(keptPath, keptPath))) {
    return failed(MessageId::EarlierRunUnfinished, keptPath);
  }
  return failed(MessageId::EarlierRunNoResult);
}

}  // namespace

InPlaceDone convertInPlace(const std::string& inputPath, const std::string& inputName, const PassMode& mode,
                           bool backup, const Notice& notice, CGroupBarrier* group) {
  Result<> exists = platform::pathExists(inputPath);
  if (!exists) return std::move(exists).named(inputName).report();
  // Its folder is found once; from here on the file is a name in it.
  const platform::FolderPlace place = platform::placeOfPath(inputPath);
  return convertInPlace(place.file, inputName, mode, backup, notice, group);
}

InPlaceDone convertInPlace(const platform::FileInFolder& inputFile, const std::string& inputName,
                           const PassMode& mode, bool backup, const Notice& notice, CGroupBarrier* group) {
  Result<> exists = platform::existsInFolder(inputFile);
  if (!exists) return std::move(exists).named(inputName).report();

  Result<platform::LockedFile> lockedInput = openInput(inputFile, inputName, notice);
  if (!lockedInput) return lockedInput.report();
  // Shared with a swap that waits for its group's barrier.
  const std::shared_ptr<platform::LockedFile> locked(new platform::LockedFile(std::move(*lockedInput)));
  // Closing it, last, ends the lock.
  const platform::FileHandle file = locked->handle.get();

  // A cut copy left the input unfinished: its whole result, where there
  // is one, is the user's to take, and nothing is made again from a cut
  // file.
  if (markedUnfinished(file)) return earlierRunUnfinished(inputFile);
  // A file that cannot take its result is not converted at all.
  Result<> writable = platform::writeBackRefusal(inputFile, file);
  if (!writable) return std::move(writable).named(inputName).report();

  Result<std::FILE*> opened = platform::openStream(file, "rb");
  if (!opened) return std::move(opened).named(inputName).report();
  StdioFile reader(*opened);
  // From the start: on Windows the header's reading above moved the
  // position that the stream shares.
  if (std::fseek(reader.get(), 0, SEEK_SET) != 0) return failed(MessageId::InputReadFailed, inputName, lastError());
  // Before the file beside is made: no file of this run could take it.
  const Result<> fits = refuseBeyondFileLength(reader.get(), inputName, mode);
  if (!fits) return fits.report();

  const InPlaceInput input{inputFile, inputName, file, locked->state, reader.get()};
  Waiter waiter;
  if (group != nullptr) {
    waiter.group = group;
    waiter.locked = locked;
  }
  const BesideAttempt beside = convertBesideInput(input, mode, backup, waiter);
  if (!beside.useTemporary) {
    InPlaceDone done(beside.result);
    done.swap = beside.swap;
    return done;
  }
  // Read again from the start, into the temporary directory.
  if (std::fseek(reader.get(), 0, SEEK_SET) != 0) return failed(MessageId::InputReadFailed, inputName, lastError());
  return convertThroughTemporary(input, mode, backup);
}
