#include "driver/run.h"

#include <string>

#include "driver/conversion_pass.h"
#include "driver/empty_file_guard.h"
#include "driver/list_files.h"
#include "driver/options.h"
#include "driver/overwrite.h"
#include "driver/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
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

// One input, from its path on the command line to its status. Under /O
// the output is a temporary file, whatever `outputArgument` says.
int convertOne(const CommandLine& line, const char* inputArgument, const char* outputArgument) {
  if (inputArgument == nullptr) return complain(MessageId::NoInputPath);
  if (!line.overwrite && outputArgument == nullptr) return complain(MessageId::NoOutputPath);

  // The qualified forms are what messages show and the same-name check
  // compares; the files are opened through the paths to open.
  std::string qualifiedInput;
  std::string qualifiedOutput;
  if (!platform::qualifyPath(inputArgument, qualifiedInput)) {
    return complain(MessageId::PathNotResolved, inputArgument);
  }
  const std::string input = platform::pathToOpen(inputArgument, qualifiedInput);
  ReportFiles files;  // what a report that names no file is about
  files.input = qualifiedInput;
  PassMode mode;
  mode.revert = line.revert;
  mode.fileAttributesFirst = line.fileAttributesFirst;
  if (line.overwrite) {
    const PassResult result = convertInPlace(input, qualifiedInput, mode, line.backup);
    if (result.outcome == PassOutcome::Failed) return complain(result.report, files);
    if (result.warning) report(Report{MessageId::FirstTagNotFileAttributes, qualifiedInput});
    return 0;
  }
  const std::string outputPath = outputArgument;
  if (!platform::qualifyPath(outputPath, qualifiedOutput)) {
    return complain(MessageId::PathNotResolved, outputPath);
  }
  const std::string output = platform::pathToOpen(outputPath, qualifiedOutput);
  files.output = qualifiedOutput;

  // From here on every return passes the guard's check.
  CEmptyFileGuard guard(output);

  // Two texts can name one file (links, letter case): compare identities too,
  // so that the input is never truncated as its own output.
  if (qualifiedInput == qualifiedOutput || platform::pathsNameSameFile(input, output)) {
    return complain(MessageId::SameFile, std::string(), files);
  }
  if (!platform::pathExists(input)) return complain(MessageId::InputNotFound, qualifiedInput);

  const PassResult result = runConversionPass(input, qualifiedInput, output, mode, nullptr, nullptr, &guard);
  switch (result.outcome) {
    case PassOutcome::Refused:
      return 0;
    case PassOutcome::Failed:
    case PassOutcome::CommitFailed:
      return complain(result.report, files);
    case PassOutcome::Finished:
      break;
  }
  // Said last, once the result is in place: the run did what was asked,
  // but a player will not see it.
  if (result.warning) report(Report{MessageId::FirstTagNotFileAttributes, qualifiedInput});
  return 0;
}

}  // namespace

int runQuillorn(int argc, char** argv) {
  // Before anything is opened: no report may land in a file of ours.
  platform::openClosedStandardStreams();
  // An interrupted run removes what it made; a size limit is a failed write.
  platform::setUpInterrupts();
  const CommandLine line = parseArguments(argc, argv);
  // A mistyped option ends the run before any file is touched.
  if (line.unknownOption != nullptr) {
    report(Report{MessageId::UnknownOption, line.unknownOption});
    return 2;
  }
  if (line.version && !line.help) {
    reportVersion(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  if (line.help || argc - 1 < 2) {
    if (platform::posixConventions()) {
      reportHelp();
    } else {
      reportUsage(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    }
    return 0;
  }
  // It writes nothing, so every path is a file to list, on every system.
  if (line.list) return listFiles(line);
  if (!line.takesManyInputs || line.paths.size() <= 1) {
    return convertOne(line, line.inputPath, line.outputPath);
  }

  // Where a shell expands "*.swf", /O takes every path as an input, each
  // handled as a run of its own; elsewhere a third path is a mistake.
  if (!line.overwrite) {
    if (line.paths.size() > 2) return complain(MessageId::TooManyPaths);
    return convertOne(line, line.inputPath, line.outputPath);
  }
  int status = 0;
  for (const char* path : line.paths) {
    if (convertOne(line, path, nullptr) != 0) status = 1;
  }
  return status;
}
