#include "driver/run.h"

#include <memory>
#include <string>

#include "driver/conversion_pass.h"
#include "driver/empty_file_guard.h"
#include "driver/options.h"
#include "driver/overwrite.h"
#include "driver/report.h"
#include "platform/platform.h"
#include "swfout/swf_out_stream.h"
#include "quillorn_version.h"

namespace {

const unsigned kVersionMajor = QUILLORN_VERSION_MAJOR;
const unsigned kVersionMinor = QUILLORN_VERSION_MINOR;
const unsigned kVersionPatch = QUILLORN_VERSION_PATCH;
const unsigned kBuild = QUILLORN_BUILD_NUMBER;

// Every failure of the run ends here: printed, status 1.
int complain(const Report& failure) {
  report(failure);
  return 1;
}

int complain(MessageId message, const std::string& detail = std::string()) {
  return complain(Report{message, detail});
}

// One input, from its path on the command line to its status. Under /O
// the output is a temporary file, whatever `outputArgument` says.
int convertOne(const CommandLine& line, const char* inputArgument, const char* outputArgument) {
  Report failure{MessageId::NoInputPath, std::string()};  // set by whatever fails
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
  PassMode mode;
  mode.revert = line.revert;
  mode.fileAttributesFirst = line.fileAttributesFirst;
  bool firstTagNotFileAttributes = false;
  if (line.overwrite) {
    if (!convertInPlace(input, qualifiedInput, mode, failure, firstTagNotFileAttributes)) {
      return complain(failure);
    }
    if (firstTagNotFileAttributes) report(Report{MessageId::FirstTagNotFileAttributes, qualifiedInput});
    return 0;
  }
  const std::string outputPath = outputArgument;
  if (!platform::qualifyPath(outputPath, qualifiedOutput)) {
    return complain(MessageId::PathNotResolved, outputPath);
  }
  const std::string output = platform::pathToOpen(outputPath, qualifiedOutput);

  // From here on every return passes the guard's check. The stream is
  // declared after it, so that it is destroyed (and its file closed) first.
  CEmptyFileGuard guard(output);
  std::unique_ptr<CSwfOutStream> stream;

  // Two texts can name one file (links, letter case): compare identities too,
  // so that the input is never truncated as its own output.
  if (qualifiedInput == qualifiedOutput || platform::isSameFile(input, output)) {
    return complain(MessageId::SameFile);
  }
  if (!platform::pathExists(input)) return complain(MessageId::InputNotFound, qualifiedInput);

  const PassOutcome outcome = runConversionPass(input, qualifiedInput, output, mode, stream, failure,
                                                firstTagNotFileAttributes, nullptr, nullptr, &guard);
  switch (outcome) {
    case PassOutcome::Refused:
      return 0;
    case PassOutcome::Failed:
      report(failure);
      // The unfinished output keeps FileLength 0.
      if (stream) stream->abandon();
      return 1;
    case PassOutcome::TerminateFailed:
      return complain(failure);
    case PassOutcome::Finished:
      break;
  }
  stream.reset();
  // Said last, once the result is in place: the run did what was asked,
  // but a player will not see it.
  if (firstTagNotFileAttributes) report(Report{MessageId::FirstTagNotFileAttributes, qualifiedInput});
  return 0;
}

}  // namespace

int runQuillorn(int argc, char** argv) {
  // Before anything is opened: no report may land in a file of ours.
  platform::openClosedStandardStreams();
  // An interrupted run removes what it made; a size limit is a failed write.
  platform::setUpInterrupts();
  if (argc - 1 < 2) {
    reportUsage(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  const CommandLine line = parseArguments(argc, argv);
  if (!platform::takesManyInputs() || line.paths.size() <= 1) {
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
