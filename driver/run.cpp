#include "driver/run.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/batch.h"
#include "driver/conversion_pass.h"
#include "driver/folder_walk.h"
#include "driver/group_barrier.h"
#include "driver/list_files.h"
#include "driver/options.h"
#include "driver/overwrite.h"
#include "driver/report.h"
#include "driver/undo.h"
#include "driver/verbose_log.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/owned_file.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "quillorn_version.h"

namespace {

const unsigned kVersionMajor = QUILLORN_VERSION_MAJOR;
const unsigned kVersionMinor = QUILLORN_VERSION_MINOR;
const unsigned kVersionPatch = QUILLORN_VERSION_PATCH;
const unsigned kBuild = QUILLORN_BUILD_NUMBER;

// Every failure of the run ends here: printed, status 1.
int complain(const Report& failure, const ReportFiles& files = ReportFiles()) {
  report(failure, files);
  return 1;
}

int complain(MessageId message, const std::string& detail = std::string(),
             const ReportFiles& files = ReportFiles()) {
  return complain(Report{message, detail}, files);
}

// What became of one input: its exit status, the result of its pass (for
// -v), and the input's path as messages name it (qualified once it could
// be, as typed before).
struct InputDone {
  int status = 0;
  PassResult pass = PassDone();
  std::string shown;
  // Under /O in a group: the swap that waits for the group's barrier, and
  // what a report of its failure is about; the pass is the conversion's.
  InPlaceRest swap;
  ReportFiles files;

  InputDone& endedWith(int exitStatus) {
    status = exitStatus;
    return *this;
  }
};

// Said last, once the result is in place: the run did what was asked, but
// a player will not see it.
void reportNotes(const PassDone& pass, const std::string& qualifiedInput, bool quiet) {
  if (quiet) return;
  if (pass.warning) report(Report{MessageId::FirstTagNotFileAttributes, qualifiedInput});
  if (pass.holdsAbc) report(Report{MessageId::RevertedAbc, qualifiedInput});
}

// Whether a player runs the movie at `input` as AVM1: /A would take it.
// Only a regular file is read again: a pipe has gone on, and a FIFO might
// wait for a writer that never comes.
bool playsAsAvm1(const std::string& input, const std::string& name) {
  const Result<platform::FileState> state = platform::stateOf(input);
  if (!state || !state->regular) return false;
  PassMode byPlayer;
  byPlayer.fileAttributesFirst = true;
  CPassInput probe;
  const PassResult gated = probe.open(input, name, byPlayer, nullptr);
  return gated && !gated->refused;
}

// Why the gate wrote nothing for the input at `input`.
void reportNotConverted(const PassDone& pass, const PassMode& mode, const std::string& input,
                        const std::string& qualifiedInput) {
  Report note{MessageId::NotConverted, qualifiedInput};
  note.number = pass.effect.versionBefore;
  if (mode.revert) {
    note.message = MessageId::NotReverted;
  } else if (pass.effect.playsAsAvm2) {
    note.message = MessageId::NotConvertedAvm2;
  } else if (!mode.fileAttributesFirst && playsAsAvm1(input, qualifiedInput)) {
    note.message = MessageId::NotConvertedAvm1;
  }
  report(note);
}

// One input, from its path on the command line (or, found by /S, as
// `found` in its folder) to its status. Under /O the output is a temporary
// file, whatever `outputArgument` says. A memory failure is one more
// report: the files of the run are removed as the stack unwinds.
InputDone convertOne(const CommandLine& line, const char* inputArgument, const char* outputArgument,
                     const platform::FileInFolder* found = nullptr, CGroupBarrier* group = nullptr) {
  InputDone done;
  try {
    if (inputArgument != nullptr) done.shown = inputArgument;
    if (inputArgument == nullptr) return done.endedWith(complain(MessageId::NoInputPath));
    if (!line.overwrite && outputArgument == nullptr) return done.endedWith(complain(MessageId::NoOutputPath));

    // The qualified forms are what messages show and the same-name check
    // compares; the files are opened through the paths to open.
    const Result<std::string> inputQualified = platform::qualifyPath(inputArgument);
    if (!inputQualified) return done.endedWith(complain(inputQualified.report()));
    const std::string qualifiedInput = *inputQualified;
    std::string qualifiedOutput;
    done.shown = qualifiedInput;
    const std::string input = platform::pathToOpen(inputArgument, qualifiedInput);
    // A device that Windows keeps in every folder exists nowhere as a file.
    if (platform::namesDevice(input) || platform::namesDevice(qualifiedInput)) {
      return done.endedWith(complain(MessageId::NotRegularFile, qualifiedInput));
    }
    ReportFiles files;  // what a report that names no file is about
    files.input = qualifiedInput;
    PassMode mode;
    mode.revert = line.revert;
    mode.fileAttributesFirst = line.fileAttributesFirst;
    if (line.overwrite) {
      const Notice say = [](const Report& notice) { report(notice); };
      InPlaceDone inPlace = found != nullptr ? convertInPlace(*found, qualifiedInput, mode, line.backup, say, group)
                                             : convertInPlace(input, qualifiedInput, mode, line.backup, say, group);
      done.pass = std::move(inPlace.pass);
      done.swap = std::move(inPlace.swap);
      if (done.swap) {
        done.files = files;
        return done;
      }
    } else {
      const std::string outputPath = outputArgument;
      const Result<std::string> outputQualified = platform::qualifyPath(outputPath);
      if (!outputQualified) return done.endedWith(complain(outputQualified.report()));
      qualifiedOutput = *outputQualified;
      const std::string output = platform::pathToOpen(outputPath, qualifiedOutput);
      files.output = qualifiedOutput;

      // From here on every return passes its owner's check: an output the
      // run made and left empty goes.
      platform::COwnedFile made;

      // Two texts can name one file (links, letter case): compare identities
      // too, so that the input is never truncated as its own output.
      if (qualifiedInput == qualifiedOutput || platform::pathsNameSameFile(input, output)) {
        return done.endedWith(complain(MessageId::SameFile, std::string(), files));
      }
      Result<> exists = platform::pathExists(input);
      if (!exists) return done.endedWith(complain(std::move(exists).named(qualifiedInput).report()));
      // The FileLength is written last, over the header: an output that
      // cannot seek back could only ever get an unfinished movie.
      if (platform::namesPipe(output)) return done.endedWith(complain(MessageId::OutputNotSeekable, qualifiedOutput));
      if (platform::namesTerminal(output)) {
        return done.endedWith(complain(MessageId::OutputIsTerminal, qualifiedOutput));
      }

      done.pass = runConversionPass(input, qualifiedInput, output, mode, nullptr, nullptr, &made);
    }
    if (!done.pass) return done.endedWith(complain(done.pass.report(), files));
    if (done.pass->refused) {
      // Alone, a run that writes no output must say so; a batch under /O
      // relies on its skips being silent.
      if (!line.overwrite && !line.quiet && platform::posixConventions()) {
        reportNotConverted(*done.pass, mode, input, qualifiedInput);
      }
      return done;
    }
    reportNotes(*done.pass, qualifiedInput, line.quiet);
    return done;
  } catch (const std::bad_alloc&) {
    ReportFiles files;
    if (inputArgument != nullptr) files.input = inputArgument;
    return done.endedWith(complain(MessageId::OutOfMemory, std::string(), files));
  }
}

// The end of an input whose swap waited for its group's barrier: the swap,
// and what the input's conversion says once its result is in place.
InputDone swapAfterBarrier(InputDone done, const CommandLine& line) {
  done.pass = done.swap();
  done.swap = nullptr;
  if (!done.pass) return done.endedWith(complain(done.pass.report(), done.files));
  if (!done.pass->refused) reportNotes(*done.pass, done.shown, line.quiet);
  return done;
}

int runUnguarded(int argc, char** argv) {
  // Before anything is opened: no report may land in a file of ours.
  platform::openClosedStandardStreams();
  // From here on an interrupt removes the files that the run has in its
  // care (setUpInterrupts says which) and ends it; a file-size limit is a
  // failed write.
  platform::setUpInterrupts();
  const CommandLine line = parseArguments(argc, argv);
  // A mistyped option ends the run before any file is touched.
  if (line.optionRefused) {
    reportTryHelp();
    return 2;
  }
  if (line.refusedJobs != nullptr) {
    report(Report{MessageId::BadJobs, line.refusedJobs});
    return 2;
  }
  if (line.unknownOption != nullptr) {
    // "/z" was meant as a path more often than as an option.
    const bool slash = line.unknownOption[0] == '/';
    report(Report{slash ? MessageId::UnknownSlashOption : MessageId::UnknownOption, line.unknownOption});
    return 2;
  }
  if (line.version && !line.help) {
    reportVersion(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  if (line.help) {
    reportHelp();
    return 0;
  }
  if (!platform::posixConventions() && argc - 1 < 2) {
    reportUsage(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  // Every mode takes one path at least, and a conversion into an output two.
  const bool takesOnePath = line.overwrite || line.list || line.undo;
  if (platform::posixConventions() && line.paths.size() < (takesOnePath ? 1u : 2u)) {
    report(Report{MessageId::MissingOperand, std::string()});
    return 2;
  }
  // /U only puts back what /O /B kept: nothing else may go with it.
  if (line.undo && (line.overwrite || line.list || line.fileAttributesFirst || line.revert || line.backup)) {
    report(Report{MessageId::UndoAlone, std::string()});
    return 2;
  }
  if (line.undo) return undoFiles(line);
  // Folders are walked only where every input is read, or converted in
  // place; a conversion into an output has no folder of outputs.
  if (line.recursive && !line.overwrite && !line.list) {
    report(Report{MessageId::RecursiveAlone, std::string()});
    return 2;
  }
  // It writes nothing, so every path is a file to list, on every system.
  if (line.list) return listFiles(line);
  // Where a shell expands "*.swf", /O takes every path as an input, each
  // handled as a run of its own; elsewhere a third path is a mistake.
  if (line.takesManyInputs && !line.overwrite && line.paths.size() > 2) {
    return complain(MessageId::TooManyPaths);
  }
  if (line.recursive && line.paths.empty()) return complain(MessageId::NoInputPath);
  PassMode mode;
  mode.revert = line.revert;
  CVerboseLog log(line.verbose);
  std::atomic<bool> anyFailed{false};
  // Many inputs in place: the files beside of a group are made durable
  // together, and their folders, before any of them is said done.
  CGroupBarrier barrier(line.overwrite &&
                        (line.recursive || (line.takesManyInputs && line.paths.size() > 1)));
  GroupSteps steps;
  if (barrier.active()) {
    steps.barrier = [&barrier]() { barrier.pass(); };
    steps.settle = [&barrier]() { barrier.settle(); };
  }
  const auto said = [&](const InputDone& done, bool named) {
    const bool failed = done.status != 0;
    if (failed) anyFailed = true;
    // A run without an input names no file to speak of.
    if (named) log.fileDone(done.shown, failed, done.pass, mode);
  };
  CBatch batch(
      batchWorkers(line.jobs),
      [&](const BatchInput& input) -> BatchRest {
        const InputDone done = convertOne(line, input.path, input.output, input.found,
                                          input.alone && barrier.active() ? &barrier : nullptr);
        const bool named = input.path != nullptr;
        if (done.swap) return [&line, &said, done, named]() { said(swapAfterBarrier(done, line), named); };
        said(done, named);
        return BatchRest();
      },
      steps);
  if (line.recursive) {
    // With /S every path is walked, on every system; a folder that cannot
    // be read fails the run but not the others.
    for (const char* path : line.paths) {
      WalkVisitor visitor;
      visitor.input = [&](const platform::FileInFolder& file, const std::string& input) { batch.addFound(file, input); };
      visitor.failure = [&](const Report& failure) {
        report(failure);
        anyFailed = true;
        log.otherFailure();
      };
      if (line.verbose) visitor.passedOver = reportPassedOver;
      if (!walkInputs(path, visitor)) batch.add(path);
    }
  } else if (line.takesManyInputs && line.overwrite && line.paths.size() > 1) {
    for (const char* path : line.paths) batch.add(path);
  } else {
    batch.add(line.inputPath, line.outputPath);
  }
  batch.finish();
  const int status = anyFailed || batch.memoryFailed() ? 1 : 0;
  log.finish();
  return status;
}

}  // namespace

int runQuillorn(int argc, char** argv) {
  try {
    return runUnguarded(argc, argv);
  } catch (const std::bad_alloc&) {
    return complain(MessageId::OutOfMemory);
  }
}
