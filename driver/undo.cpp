#include "driver/undo.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "driver/conversion_pass.h"
#include "driver/folder_walk.h"
#include "driver/report.h"
#include "driver/verbose_log.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/paths.h"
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
    const Result<std::FILE*> opened = platform::openStream(backup, "rb");
    if (!opened) return false;
    std::FILE* input = *opened;
    StdioFile ownInput(input);
    if (std::fseek(input, 0, SEEK_SET) != 0) return false;
    platform::CComparingStream comparison(file);
    std::FILE* output = comparison.open();
    if (output == nullptr) return false;
    const PassResult pass = runConversionPass(backupPath, shownBackup, std::string(), mode, input, output);
    if (pass && !pass->refused && comparison.matches()) return true;
  }
  return false;
}

Undo undoOne(const char* argument, bool verbose) {
  const Result<std::string> qualifiedPath = platform::qualifyPath(argument);
  if (!qualifiedPath) {
    report(qualifiedPath.report());
    return Undo::Failed;
  }
  const std::string& qualified = *qualifiedPath;
  const std::string path = platform::pathToOpen(argument, qualified);
  const platform::FoundBackup found = platform::findBackup(path);
  const std::string& file = found.file;
  const std::string& backup = found.backup;
  const std::string& shownBackup = found.shownBackup;
  if (found.found == platform::BackupFound::None) {
    sayDone(verbose, msg::kVerboseNoBackup, qualified);
    return Undo::NoBackup;
  }
  const Report notFromBackup{MessageId::NotFromBackup, qualified};
  if (found.found == platform::BackupFound::NotAFile) {
    report(notFromBackup);
    return Undo::Failed;
  }

  // FILE is locked while it is compared, as /O locks it, so that no run of
  // /O writes it meanwhile.
  platform::FileInFolder place;  // FILE by the path findBackup gave
  place.name = file;
  Result<platform::LockedFile> open = platform::openLockedInput(place, 0);
  if (!open && open.report().message == MessageId::InputBusy) {
    report(Report{MessageId::InputBusyWaiting, qualified});
    open = platform::openLockedInput(place, kLockWaitMilliseconds);
  }
  if (!open) {
    Report failure = std::move(open).named(qualified).report();
    // A file that could not be opened may be gone.
    if (failure.message == MessageId::InputNotOpened && !platform::pathExists(file).ok()) {
      failure.message = MessageId::InputNotFound;
    }
    report(failure);
    return Undo::Failed;
  }
  platform::UniqueHandle fileHandle(std::move(open->handle));
  const platform::FileState fileState = open->state;
  Result<platform::OpenedBackup> opened = platform::openBackup(backup);
  if (!opened || !madeFrom(opened->handle.get(), backup, shownBackup, fileHandle.get())) {
    report(notFromBackup);
    return Undo::Failed;
  }
  const platform::PutBackOutcome putBack =
      platform::putBack(backup, std::move(opened->handle), opened->state, file, std::move(fileHandle), fileState);
  switch (putBack.route) {
    case platform::PutBack::Done:
      sayDone(verbose, msg::kVerboseUndone, qualified);
      return Undo::PutBack;
    case platform::PutBack::Changed:
      report(notFromBackup);
      return Undo::Failed;
    case platform::PutBack::Failed:
      report(Report{MessageId::UndoFailed, qualified, putBack.systemError});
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
    WalkVisitor visitor;
    visitor.input = [&](const platform::FileInFolder&, const std::string& input) { undo(input.c_str()); };
    visitor.failure = [&](const Report& failure) {
      report(failure);
      status = 1;
    };
    if (line.verbose) visitor.passedOver = reportPassedOver;
    if (!walkInputs(path, visitor)) undo(path);
  }
  return status;
}
