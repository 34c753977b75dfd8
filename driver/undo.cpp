#include "driver/undo.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/conversion_pass.h"
#include "driver/folder_walk.h"
#include "driver/report.h"
#include "driver/verbose_log.h"
#include "messages/messages.h"
#include "platform/durability.h"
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
  const int length = std::snprintf(nullptr, 0, format, path.c_str());
  if (length < 0) return;
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&line[0], line.size(), format, path.c_str());
  line.back() = '\n';
  writeOutput(OutputPiece{Channel::StandardOutput, line, true});
}

// The inputs of a /U over several, in groups: the folders that took a
// group's put-backs are flushed once each, and nothing the group prints is
// seen before (a -v line or the status says a put-back is done, so it
// must be durable by then). Its output is held in order meanwhile.
class CUndoGroup : public COutputSink {
 public:
  static const size_t kGroupSize = 256;

  CUndoGroup(bool verbose, size_t capacity)
      : verbose(verbose), capacity(capacity < kGroupSize ? capacity : kGroupSize) {
    captureOutput(this);
  }
  ~CUndoGroup() override { captureOutput(nullptr); }
  CUndoGroup(const CUndoGroup&) = delete;
  CUndoGroup& operator=(const CUndoGroup&) = delete;

  void take(OutputPiece piece, bool seenAtOnce) override {
    if (seenAtOnce) {
      // A notice that the run waits: the group so far ends before it.
      settle();
      printOutput(piece);
      return;
    }
    held.push_back(Held{std::move(piece), false, std::string(), kNoFolder});
  }

  /// `qualified` put back, its folder (as putBack left it) still to flush.
  void putBack(const std::string& qualified, platform::UniqueHandle folder) {
    held.push_back(Held{OutputPiece{Channel::StandardOutput, std::string(), true}, true, qualified,
                        folderPlace(std::move(folder))});
  }

  /// One input is done; a full group is settled.
  void inputDone() {
    if (++inputs >= capacity) settle();
  }

  /// Flushes each folder once, then prints what the group held, in order:
  /// a put-back whose folder could not be flushed is a failure.
  void settle() {
    for (Folder& folder : folders) {
      if (!folder.handle) continue;
      const Result<> flushed = platform::flushPutBackFolder(folder.handle.get());
      if (!flushed) folder.error = flushed.report().systemError;
    }
    captureOutput(nullptr);
    for (const Held& one : held) {
      if (!one.putBack) {
        printOutput(one.piece);
      } else if (one.folder != kNoFolder && folders[one.folder].error != 0) {
        report(Report{MessageId::UndoFailed, one.qualified, folders[one.folder].error});
        anyFailed = true;
      } else {
        sayDone(verbose, msg::kVerboseUndone, one.qualified);
      }
    }
    captureOutput(this);
    held.clear();
    folders.clear();
    byIdentity.clear();
    inputs = 0;
  }

  /// Whether a put-back failed at its folder's flush.
  bool failed() const { return anyFailed; }

 private:
  static const size_t kNoFolder = static_cast<size_t>(-1);
  struct Held {
    OutputPiece piece;
    bool putBack;           // a put-back said once its folder is durable
    std::string qualified;  // of the put-back
    size_t folder;          // in folders, or kNoFolder (none could be opened)
  };
  struct Folder {
    platform::UniqueHandle handle;
    int error;
  };

  // One folder reached by two paths is flushed once: known by its identity.
  size_t folderPlace(platform::UniqueHandle folder) {
    if (!folder) return kNoFolder;
    const Result<platform::FileState> state = platform::stateOf(folder.get());
    if (state) {
      const auto known = byIdentity.find(std::make_pair(state->device, state->index));
      if (known != byIdentity.end()) return known->second;
      byIdentity[std::make_pair(state->device, state->index)] = folders.size();
    }
    folders.push_back(Folder{std::move(folder), 0});
    return folders.size() - 1;
  }

  bool verbose;
  size_t capacity;
  size_t inputs = 0;
  bool anyFailed = false;
  std::vector<Held> held;
  std::vector<Folder> folders;
  std::map<std::pair<uint64_t, uint64_t>, size_t> byIdentity;
};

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

// `group`: the put-back is said once the group has flushed its folder;
// null: as soon as it is durable.
Undo undoOne(const char* argument, bool verbose, CUndoGroup* group) {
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
  platform::PutBackOutcome putBack =
      platform::putBack(backup, std::move(opened->handle), opened->state, file, std::move(fileHandle), fileState,
                        group != nullptr);
  switch (putBack.route) {
    case platform::PutBack::Done:
      if (group != nullptr) {
        group->putBack(qualified, std::move(putBack.folder));
      } else {
        sayDone(verbose, msg::kVerboseUndone, qualified);
      }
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
  // Several inputs share each folder's flush; where files are not kept
  // open together (Windows), each is done alone.
  const size_t capacity = platform::filesKeptOpenAtOnce();
  std::unique_ptr<CUndoGroup> group;
  if ((line.paths.size() > 1 || line.recursive) && capacity > 0) group.reset(new CUndoGroup(line.verbose, capacity));
  const auto undo = [&](const char* path) {
    if (undoOne(path, line.verbose, group.get()) == Undo::Failed) status = 1;
    if (group) group->inputDone();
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
  if (group) {
    group->settle();
    if (group->failed()) status = 1;
  }
  return status;
}
