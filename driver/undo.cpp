#include "driver/undo.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "driver/conversion_pass.h"
#include "driver/folder_walk.h"
#include "driver/report.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/undo.h"

namespace {

// How long another program's lock on FILE is waited for, as under /O.
const unsigned kLockWaitMilliseconds = 10000;

enum class Undo { PutBack, NoBackup, Failed };

// -v: what became of one FILE, on standard output.
void sayDone(bool verbose, const char* format, const std::string& shown) {
  if (!verbose) return;
  const std::string path = printedPath(shown);
  std::printf(format, path.c_str());
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Whether one of the program's passes over the backup (open as `backup`)
// makes exactly the bytes of `file`. Nothing is written: each pass goes
// into a comparison with `file`, which stops at the first byte that
// differs.
bool madeFrom(platform::FileHandle backup, const std::string& backupPath, const std::string& shownBackup,
              platform::FileHandle file) {
  PassMode modes[3];
  modes[1].fileAttributesFirst = true;
  modes[2].revert = true;
  for (const PassMode& mode : modes) {
    std::FILE* input = platform::openStream(backup, "rb");
    if (input == nullptr) return false;
    StdioFile ownInput(input);
    if (std::fseek(input, 0, SEEK_SET) != 0) return false;
    platform::CComparingStream comparison(file);
    std::FILE* output = comparison.open();
    if (output == nullptr) return false;
    const PassResult pass = runConversionPass(backupPath, shownBackup, std::string(), mode, input, output);
    if (pass.outcome == PassOutcome::Finished && comparison.matches()) return true;
  }
  return false;
}

Undo undoOne(const char* argument, bool verbose) {
  std::string qualified;
  if (!platform::qualifyPath(argument, qualified)) {
    report(Report{MessageId::PathNotResolved, argument});
    return Undo::Failed;
  }
  const std::string path = platform::pathToOpen(argument, qualified);
  std::string file;
  std::string backup;
  std::string shownBackup;
  const platform::BackupFound found = platform::findBackup(path, file, backup, shownBackup);
  if (found == platform::BackupFound::None) {
    sayDone(verbose, msg::kVerboseNoBackup, qualified);
    return Undo::NoBackup;
  }
  const Report notFromBackup{MessageId::NotFromBackup, qualified};
  if (found == platform::BackupFound::NotAFile) {
    report(notFromBackup);
    return Undo::Failed;
  }

  // FILE is locked while it is compared, as /O locks it, so that no run of
  // /O writes it meanwhile.
  platform::FileHandle opened = platform::kNoFile;
  platform::FileState fileState;
  platform::FileInFolder place;  // FILE by the path findBackup gave
  place.name = file;
  platform::InputOpen open = platform::openLockedInput(place, opened, fileState, 0);
  if (open == platform::InputOpen::Busy) {
    report(Report{MessageId::InputBusyWaiting, qualified});
    open = platform::openLockedInput(place, opened, fileState, kLockWaitMilliseconds);
  }
  platform::UniqueHandle fileHandle(opened);
  switch (open) {
    case platform::InputOpen::Opened:
      break;
    case platform::InputOpen::NotRegular:
      report(Report{MessageId::NotRegularFile, qualified});
      return Undo::Failed;
    case platform::InputOpen::Link:
      report(Report{MessageId::ReplacedByLink, qualified});
      return Undo::Failed;
    case platform::InputOpen::Busy:
      report(Report{MessageId::InputBusy, qualified});
      return Undo::Failed;
    case platform::InputOpen::Failed: {
      const int error = platform::lastSystemError().code;
      report(Report{platform::pathExists(file) ? MessageId::InputNotOpened : MessageId::InputNotFound, qualified,
                    error});
      return Undo::Failed;
    }
  }
  platform::FileState backupState;
  platform::UniqueHandle backupHandle(platform::openBackup(backup, backupState));
  if (!backupHandle || !madeFrom(backupHandle.get(), backup, shownBackup, fileHandle.get())) {
    report(notFromBackup);
    return Undo::Failed;
  }
  int error = 0;
  switch (platform::putBack(backup, std::move(backupHandle), backupState, file, std::move(fileHandle), fileState,
                            error)) {
    case platform::PutBack::Done:
      sayDone(verbose, msg::kVerboseUndone, qualified);
      return Undo::PutBack;
    case platform::PutBack::Changed:
      report(notFromBackup);
      return Undo::Failed;
    case platform::PutBack::Failed:
      report(Report{MessageId::UndoFailed, qualified, error});
      return Undo::Failed;
  }
  return Undo::Failed;
}

}  // namespace

int undoFiles(const CommandLine& line) {
  if (line.paths.empty()) {
    report(Report{MessageId::NoInputPath, std::string()});
    return 1;
  }
  int status = 0;
  const auto undo = [&](const char* path) {
    if (undoOne(path, line.verbose) == Undo::Failed) status = 1;
  };
  for (const char* path : line.paths) {
    if (!line.recursive) {
      undo(path);
      continue;
    }
    bool failed = false;
    const bool walked = walkInputs(
        path, [&](const platform::FileInFolder&, const std::string& input) { undo(input.c_str()); }, failed);
    if (!walked) undo(path);
    if (failed) status = 1;
  }
  return status;
}
