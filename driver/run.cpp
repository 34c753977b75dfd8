#include "driver/run.h"

#include <cstdlib>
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

}  // namespace

int runQuillorn(int argc, char** argv) {
  if (argc - 1 < 2) {
    reportUsage(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  const CommandLine line = parseArguments(argc, argv);

  // Under /O the output is a fresh temporary file, whatever the arguments say.
  std::string outputPath;
  Report failure{MessageId::NoInputPath, std::string()};  // set by whatever fails
  bool haveOutput = line.outputPath != nullptr;
  if (haveOutput) outputPath = line.outputPath;
  if (line.overwrite) {
    if (!makeTemporaryOutput(outputPath, failure)) return complain(failure);
    haveOutput = true;
  }
  if (line.inputPath == nullptr) return complain(MessageId::NoInputPath);
  if (!haveOutput) return complain(MessageId::NoOutputPath);

  std::string qualifiedInput;
  std::string qualifiedOutput;
  if (!platform::qualifyPath(line.inputPath, qualifiedInput)) {
    return complain(MessageId::PathNotResolved, line.inputPath);
  }
  if (!platform::qualifyPath(outputPath, qualifiedOutput)) {
    return complain(MessageId::PathNotResolved, outputPath);
  }

  // From here on every return passes the guard's check. The stream is
  // declared after it, so that it is destroyed (and its file closed) first.
  CEmptyFileGuard guard(qualifiedOutput);
  std::unique_ptr<CSwfOutStream> stream;

  // Two texts can name one file (links, letter case): compare identities too,
  // so that the input is never truncated as its own output.
  if (!line.overwrite && (qualifiedInput == qualifiedOutput ||
                          platform::isSameFile(qualifiedInput, qualifiedOutput))) {
    return complain(MessageId::SameFile);
  }
  if (!platform::pathExists(qualifiedInput)) return complain(MessageId::InputNotFound, qualifiedInput);

  PassMode mode;
  mode.revert = line.revert;
  mode.fileAttributesFirst = line.fileAttributesFirst;
  bool firstTagNotFileAttributes = false;
  const PassOutcome outcome = runConversionPass(qualifiedInput, qualifiedOutput, mode, stream, failure,
                                                firstTagNotFileAttributes);
  switch (outcome) {
    case PassOutcome::Refused:
      return 0;
    case PassOutcome::Failed:
      report(failure);
      // Once an output exists, end at once: no destructor runs, so the
      // unfinished output keeps FileLength 0 and /O replaces nothing.
      if (stream) std::exit(1);
      return 1;
    case PassOutcome::TerminateFailed:
      report(failure);
      stream.reset();
      // The input stays as it was; an unfinished temporary file is no result.
      if (line.overwrite) platform::deleteFile(qualifiedOutput);
      return 1;
    case PassOutcome::Finished:
      break;
  }
  stream.reset();
  if (line.overwrite && !replaceInput(qualifiedInput, qualifiedOutput, failure)) return complain(failure);
  // Said last, once the result is in place: the run did what was asked,
  // but a player will not see it.
  if (firstTagNotFileAttributes) report(Report{MessageId::FirstTagNotFileAttributes, qualifiedInput});
  return 0;
}
